// What the command window says after a command whose results go to the
// print file only: how many lines went there and which key shows them, and
// after femsolve the one line that says it solved.
#pragma once

#include <string>

namespace velor {

struct Session;

// Called after every command's handler with its result and where the
// print file stood before it (lines and byte offset): on a person's screen,
// tells what the command sent to the print file (and remembers where, for
// the review of the print file).  Headless runs are left as they are:
// their reader has the print file.
void tellCommandOutput(Session& s, long linesBefore, long offsetBefore, int result);

// The line femsolve leaves in the command window: the number of equations
// solved, and the largest displacement with its node and DOF.
std::string femsolveSummary(Session& s);

}  // namespace velor
