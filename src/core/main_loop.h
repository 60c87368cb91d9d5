// The main loop: start-up, read a command, dispatch it, show the error menu
// on failure; and the stop sequence.
#pragma once

#include <string>

namespace velor {

struct Session;

// Screen set-up before start-up.
void setUpScreen(Session& s);
// Reads and dispatches commands until "stop" (or the end of the keyboard
// input, which counts as "stop").
void commandLoop(Session& s);
// Shows the error menu for a failed command (and counts it).
void showErrorMenu(Session& s);
// Runs one command already read by readCommand.  Returns true for "stop".
bool dispatch(Session& s);
// The stop sequence after the loop: time report (when `timed`), screen
// restored, files closed in order.
void stopSequence(Session& s, bool timed);
// The end-of-program banner.
std::string endBanner();
// Runs a whole session; returns the exit status (0, or 1 after an error menu).
int runSession(Session& s);
// The program: options, console backend, session.
int velorMain(int argc, char** argv);

}  // namespace velor
