#include "core/main_loop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <iostream>

#include "console/console_factory.h"
#include "graphics/picture_window.h"
#include "core/command_table.h"
#include "core/platform.h"
#include "core/input_modes.h"
#include "core/reader.h"
#include "core/session.h"
#include "core/startup.h"
#include "core/warnings.h"
#include "tools/time_report.h"

namespace velor {

void setUpScreen(Session& s) {
  Screen& scr = s.screen;
  scr.setUp();
  s.ctl.autopauseIncrement = scr.half;
  s.ctl.cmdLine.clear();
  scr.con.setBackground(scr.windowBackground);
}

void showErrorMenu(Session& s) {
  ++s.ctl.errorMenus;
  s.ctl.anyError = true;
  // A script's log shows why the run failed, not only the failing line.
  for (int k = 1; k <= s.ctl.nErrors; ++k)
    tellStderrAtLine(s, s.ctl.errLines[k] > 0 ? s.ctl.errLines[k] : s.ctl.commandStartLine,
                     codeSummary(s, s.ctl.errCodes[k]));
  kUpperLayers.errorMenu(s);
}

bool dispatch(Session& s) {
  ControlRecord& c = s.ctl;
  if (c.cmdNumber < 1 || c.cmdNumber > kCommandCount) return false;
  const CommandEntry& e = kCommandTable[c.cmdNumber];
  c.cmdVariant = e.variant;
  if (e.has(kFeCommand) && !c.feInitialised) {
    c.feInitialised = true;
    kUpperLayers.syncFeModel(s);
  }
  if (e.has(kEndsRun)) {
    if (errorQueued(s)) reportQueuedCodes(s);
    return true;
  }
  if (e.has(kStoresSlot1)) {
    // The matrix in slot 1 is the one defined; it is not a product of this
    // line for the error menu's roll-back.
    int m = s.lib.slot[1].mat;
    if (m > 0) {
      s.lib.dir[m].lineStamp = 0;
      s.lib.dir[m].createdBy = 0;
    }
  }
  // Where the print file stood: what the command sent there is told after it.
  const long printedLines = s.files.print.lines(), printedAt = s.files.print.offset();
  // Operands that must belong to the FE model are checked before the
  // handler, in one place for every command that reads them.
  int result = 1;
  if (kUpperLayers.checkOperands(s, e) == 0) {
    result = e.handler ? e.handler(s) : 0;
    // Even a model command that failed may have changed part of the model:
    // what was made before it is judged as made before a change.
    kUpperLayers.noteModelChange(s, e);
  }
  if (e.handler && s.afterCommand) s.afterCommand(s, result);
  kUpperLayers.tellCommandOutput(s, printedLines, printedAt, result);
  if (e.has(kOwnsScreen)) {
    if (result == 0) {
      s.screen.setCommandWindow();
      s.screen.redrawWindow();
    }
    // What the display had to say (no window, a window lost) once the text
    // screen is back.
    for (const std::string& notice : s.display.notices) showText(s, notice);
    s.display.notices.clear();
  }
  if (e.checked == Checked::Yes && result == 1) {
    showErrorMenu(s);
  } else if (errorQueued(s)) {
    // A command that queued a code and went on (or whose result is not
    // checked): the code is reported now, not at some later error menu.
    reportQueuedCodes(s);
  }
  return false;
}

void commandLoop(Session& s) {
  for (;;) {
    if (readCommand(s) == 1) {
      showErrorMenu(s);
      continue;
    }
    if (dispatch(s)) return;
  }
}

std::string endBanner() {
  // The same for every run of the process: made once.
  static const std::string banner = fmt::format("(' <<< VELOR version ',A,' >>>')", kVersion);
  return banner;
}

void stopSequence(Session& s, bool timed) {
  Screen& scr = s.screen;
  if (s.atStop) s.atStop(s);
#ifdef VELOR_FAULT_PAUSING_STOP
  // Fault injected on purpose, only in the build that proves the fuzzing
  // finds this class of fault: a pause in the stop sequence that meets the
  // end of the input unguarded.  The pause comes whenever autopause is
  // armed, not only when its count of lines is reached, so that it does not
  // hang on how many lines the run happened to show.
  if (s.ctl.autopauseArmed) autopauseMenu(s);
#endif
  // The run is ending: nothing may pause for the user any more.  The time
  // line would otherwise open the autopause menu, which after the end of
  // the input would meet that end a second time.
  s.ctl.autopauseArmed = false;
  // The library file is written back while a failure can still be told.
  writeBackLibrary(s);
  // A code queued by a command whose wait met the end of the input is
  // still told, as any code a command went on after.
  if (timed && errorQueued(s)) reportQueuedCodes(s);
  if (timed) {
    timeReport(s);
    showText(s, "");
  }
  scr.con.setTextColor(scr.normalColor);
  scr.con.setBackground(0);
  scr.setCommandWindow();
  scr.con.clearWindow();
  scr.redrawWindow();
  s.lib.file.close();
  s.files.closeHelp();
  s.files.closeUnit3();
  s.files.print.close();
  s.files.command.close();
}

namespace {
// Records of the command file after the current position, which stays.
int linesLeft(CommandFile& f) {
  if (!f.isOpen()) return 0;
  const int at = f.pos();
  Line<80> line;
  int left = 0;
  while (f.next(line) == CommandFile::Read::Ok) ++left;
  f.seekRecord(at);
  return left;
}

// A headless run that ends with lines of its command file never run (an
// error menu whose keys ran out, a pause at the end of the keys) would
// otherwise look like one that did its whole job: it says so in the print
// file, the transcript and on standard error, and does not exit 0.  A stop
// read from the command file is its author's end, not an early one.
void tellEarlyEnd(Session& s, bool stoppedByFile) {
  ControlRecord& c = s.ctl;
  if (stoppedByFile || !s.screen.con.headless()) return;
  const int left = linesLeft(s.files.command);
  if (left == 0) return;
  c.endedEarly = true;
  // The run is ending: the notice must not pause for keys that are gone.
  c.autopauseArmed = false;
  const std::string name = s.files.command.path();
  const std::string line = std::to_string(c.fileLines);
  const std::string text = "the run stopped at line " + line + ": " + std::to_string(left) +
                           (left == 1 ? " line of " : " lines of ") + name + (left == 1 ? " was" : " were") +
                           " not run";
  try {
    report(s, "(1X,A)", text);
  } catch (const EndOfInput&) {
  }
  // At the line of the command file where the run stopped, wherever the
  // last line came from.
  if (s.diagnostics) {
    *s.diagnostics << "velor: " << name << ":" << line << ": " << text << "\n";
    s.diagnostics->flush();
  }
}

// A print file that stopped taking text during the run (a full disk): the
// log is incomplete, and the script that started the run must know.
void tellLostPrintFile(Session& s) {
  const int failure = s.files.print.failure();
  if (!failure || s.ctl.startFailed) return;
  const std::string text =
      "cannot write the print file " + s.files.print.path() + ": " + std::strerror(failure);
  if (s.screen.con.headless()) {
    if (s.diagnostics) *s.diagnostics << "velor: " << text << "\n";
  } else {
    s.afterScreenNotices.push_back(" " + text);
  }
}
}  // namespace

int runSession(Session& s) {
  setUpScreen(s);
  bool started = false;
  try {
    const int start = startUp(s);
    if (start == kStartFailed) {
      stopSequence(s, false);
      return kExitFiles;
    }
    if (start == 1) {
      stopSequence(s, false);
      return exitStatus(s);
    }
    started = true;
    s.ctl.tiny = kTiny;
    s.ctl.executing = true;
    if (s.ctl.autopauseArmed) {
      s.ctl.autopauseArmed = false;
      autopauseCheck(s);
      s.screen.setCommandWindow();
      s.screen.con.clearWindow();
    }
    if (s.ctl.inputUnit == kKeyboard) {
      s.screen.showMenuBar(menu::kTitle);
      s.screen.setCommandWindow();
      s.screen.con.clearWindow();
      s.screen.currentRow = 0;
    }
    commandLoop(s);
    tellEarlyEnd(s, s.ctl.inputUnit == kCommandUnit);
    stopSequence(s, true);
  } catch (const EndOfInput&) {
    // The input ended where an answer was needed: the run ends at once.
    if (started) tellEarlyEnd(s, false);
    stopSequence(s, started);
  }
  tellLostPrintFile(s);
  return exitStatus(s);
}

int exitStatus(const Session& s) {
  if (s.ctl.startFailed || s.files.print.failure()) return kExitFiles;
  if (s.ctl.anyError || s.ctl.endedEarly) return kExitErrorMenu;
  if (s.ctl.warnings > 0) return kExitWarnings;
  return kExitClean;
}

namespace {
// No terminal anywhere and no script on standard input (nothing, or a
// device such as /dev/null): started from a desktop, where a window is the
// only place to show the plot view.
bool startedFromDesktop() {
  if (isatty(STDIN_FILENO) || isatty(STDOUT_FILENO) || isatty(STDERR_FILENO)) return false;
  if (!PictureWindow::displayNamed()) return false;
  struct stat st {};
  if (fstat(STDIN_FILENO, &st) != 0) return true;
  return !S_ISFIFO(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISSOCK(st.st_mode);
}

void usage(std::ostream& out) {
  out << "usage: velor [FILE.dat] [FILE.prt] [FILE.mlb] [FILE.hlp] [interactive] [stepbystep]\n"
         "             [--headless] [--window] [--help] [--version]\n"
         "\n"
         "VELOR reads commands from FILE.dat (default velor.dat), appends every input line and\n"
         "report to FILE.prt (default velor.prt), pages matrices through FILE.mlb (default\n"
         "velor.mlb) and shows help from FILE.hlp (default velor.hlp).  'interactive' starts at\n"
         "the keyboard, 'stepbystep' offers every command-file line before it runs.\n"
         "\n"
         "When standard input or output is not a terminal (or with --headless), VELOR runs\n"
         "headless: keys and lines come from standard input, one per line, and every line of\n"
         "the command window is written to standard output, and each error menu's codes and\n"
         "each warning are told on standard error as 'velor: FILE:LINE: ...'.\n"
         "\n"
         "--window shows the plot view in a window of its own (SDL2) instead of the terminal;\n"
         "it is also the choice when VELOR runs with no terminal and no script on standard\n"
         "input but with a display.  --headless never opens a window.  --no-help starts\n"
         "without a help file, so that the error menu lists the codes alone.\n"
         "\n"
         "Exit status: 0 clean; 1 an error menu was shown, or the run ended before the end of its\n"
         "command file (said on standard error); 2 the run could not start (a command,\n"
         "print or library file that cannot be used) or its print file could not be written,\n"
         "the reason told on standard error; 3 warnings only (a code reported without the\n"
         "error menu, a load that landed nowhere, a reused old factorisation, ...).\n";
}
}  // namespace

int runVelor(const std::vector<std::string>& argList, ProgramIo& io) {
  bool forceHeadless = !io.terminalAllowed;
  bool wantWindow = false;
  bool noHelp = false;
  std::vector<std::string> args;
  for (const std::string& a : argList) {
    if (a == "--help" || a == "-h") {
      usage(io.out);
      return 0;
    }
    if (a == "--version") {
      io.out << "VELOR version " << kVersion << "\n";
      return 0;
    }
    if (a == "--headless") {
      forceHeadless = true;
      continue;
    }
    if (a == "--window") {
      wantWindow = true;
      continue;
    }
    if (a == "--no-help") {
      noHelp = true;
      continue;
    }
    if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      io.err << "velor: unknown option " << a << "\n";
      usage(io.err);
      return 2;
    }
    args.push_back(a);
  }
  int status = 0;
  std::vector<std::string> afterScreen;
  {
    std::unique_ptr<Console> console = makeConsole(io.in, io.out, forceHeadless);
    auto session = std::make_unique<Session>(*console, io.clock, io.shell);
    session->args = std::move(args);
    session->noHelpFile = noHelp;
    session->display.window = wantWindow || (!forceHeadless && startedFromDesktop());
    session->atStop = io.atStop;
    session->afterCommand = io.afterCommand;
    session->diagnostics = &io.err;
    status = runSession(*session);
    afterScreen = std::move(session->afterScreenNotices);
  }
  // The transcript goes out in blocks: what it holds comes before the
  // notices (as standard error, tied to standard output, does by itself).
  io.out.flush();
  for (const std::string& notice : afterScreen) io.err << "velor:" << notice << "\n";
  io.out << endBanner() << "\n";
  io.out.flush();
  return status;
}

int velorMain(int argc, char** argv) {
  keepStandardStreamsOpen();
  // A reader of the transcript that goes away (velor ... | head) must not
  // kill the run: the transcript is lost from there on, the print file is
  // still written to its end and closed.
  std::signal(SIGPIPE, SIG_IGN);
  SystemClock clock;
  SystemShell shell;
  ProgramIo io{std::cin, std::cout, std::cerr, clock, shell, true, {}, {}};
  return runVelor(std::vector<std::string>(argv + 1, argv + argc), io);
}

}  // namespace velor
