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
// Exit statuses of a run.
constexpr int kExitClean = 0;      // no error menu, no warning
constexpr int kExitErrorMenu = 1;  // an error menu was shown
constexpr int kExitFiles = 2;      // could not start, or the print file could not be written
constexpr int kExitWarnings = 3;   // warnings only
// The exit status the run has earned so far.
int exitStatus(const Session& s);
// Runs a whole session; returns its exit status.
int runSession(Session& s);
// The program: options, console backend, session.
int velorMain(int argc, char** argv);

}  // namespace velor
