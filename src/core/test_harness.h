// An in-process session for tests: a temporary directory (the current
// directory while the session lives), a headless console
// fed from a script, a fixed clock and a shell that only records commands.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless_console.h"
#include "core/platform.h"
#include "core/session.h"

namespace velor::testing {

// Records the commands instead of running them.
class RecordingShell : public ShellRunner {
 public:
  int run(const std::string& command) override {
    commands.push_back(command);
    return 0;
  }
  std::string shellName() const override { return "/bin/sh"; }
  std::vector<std::string> commands;
};

class TestSession {
 public:
  TestSession();
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  // Sets what the keyboard will deliver (one line per key or text line).
  void keys(std::string_view script);
  // Runs the command-file text through the real main loop until the file
  // ends and the keyboard script is used up (or "stop").  Returns the number
  // of error menus shown.
  int run(std::string_view commandFileText);
  // Runs exactly one command read from the text (a command file whose first
  // command is run; a handler may read further lines as data), with the
  // error menu when it fails.  The state afterwards is the command's own.
  // Returns 1 when an error menu was shown, else 0.
  int one(std::string_view commandFileText);
  std::string printFile() const;
  std::string transcript() const { return out_.str(); }
  std::string dir() const { return dir_; }
  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }
  HeadlessConsole& console() { return console_; }
  FixedClock& clock() { return clock_; }
  RecordingShell& shell() { return shell_; }

 private:
  // Writes the text as a new command file and reads commands from it.
  void openCommandText(std::string_view text);

  std::string dir_;
  std::string oldCwd_;
  std::istringstream in_;
  std::ostringstream out_;
  HeadlessConsole console_;
  FixedClock clock_;
  RecordingShell shell_;
  std::unique_ptr<Session> session_;
  int runs_ = 0;

 public:
  Session& s;
};

// Runs the real program over a command file in a fresh directory.
struct ProgramRun {
  int status = -1;
  std::string printFile;
  std::string output;  // standard output
  std::string errors;  // standard error
};
ProgramRun runProgram(std::string_view commandFileText, std::string_view stdinText = "",
                      const std::vector<std::string>& extraArgs = {});
// Runs the real program in `dir` with exactly these arguments; the print
// file read back is dir/printName.
ProgramRun runProgramIn(const std::string& dir, const std::vector<std::string>& args,
                        std::string_view stdinText, const std::string& printName);

}  // namespace velor::testing
