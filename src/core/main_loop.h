// The main loop: start-up, read a command, dispatch it, show the error menu
// on failure; and the stop sequence.
#pragma once

namespace velor {

struct Session;

// Runs a whole session; returns the exit status (0, or 1 after an error menu).
int runSession(Session& s);
// The program: options, console backend, session.
int velorMain(int argc, char** argv);

}  // namespace velor
