// The help viewer over the help file.
#pragma once

namespace velor {

struct Session;

// Shows the topics menu; returns 1 when the caller should show its menu
// again, 2 when the user left with Quit.
int helpViewer(Session& s);

}  // namespace velor
