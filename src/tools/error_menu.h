// The error menu shown after a failed command.
#pragma once

namespace velor {

struct Session;

// Shows the queued errors, removes what the failed command created, empties
// the queue and switches input to the keyboard.  Returns 1.
int errorMenu(Session& s);

}  // namespace velor
