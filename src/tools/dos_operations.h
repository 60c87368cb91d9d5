// DOS operations: running operating-system commands from inside the program.
#pragma once

namespace velor {

struct Session;

// The DOS operations menu (command "dosoperati" and the error menu's D).
void dosOperations(Session& s);

}  // namespace velor
