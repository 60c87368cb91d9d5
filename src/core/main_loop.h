// The main loop: start-up, read a command, dispatch it, show the error menu
// on failure; and the stop sequence.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace velor {

struct Session;
class Clock;
class ShellRunner;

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

// The platform one run of the program talks to: keyboard and transcript
// streams, clock, shell, and whether a real terminal may be used.
struct ProgramIo {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  Clock& clock;
  ShellRunner& shell;
  bool terminalAllowed = true;
  // Sees the session at the start of the stop sequence, while every file is
  // still open (in-process checks of a whole run).
  std::function<void(Session&)> atStop;
  // Sees the session after every command a handler ran, with its result.
  std::function<void(Session&, int)> afterCommand;
};
// One whole run in this process: the arguments after the program name,
// through options, start-up, the loop and the stop sequence; returns the
// exit status.  velorMain is this over the process's own streams.
int runVelor(const std::vector<std::string>& args, ProgramIo& io);

}  // namespace velor
