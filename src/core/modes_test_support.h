// Test support for the input modes and the full-screen tools: a session run
// through the real main loop with a headless console that remembers the
// screen and the reading position whenever a key or a line is asked for.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "core/main_loop.h"
#include "core/session.h"
#include "core/test_harness.h"

namespace velor::testing {

// What the screen showed when the program asked for input.
struct InputShot {
  std::array<std::array<Cell, kScreenCols>, kMaxScreenRows> grid;
  bool line = false;     // a line was asked for (else a key)
  int fileLines = 0;     // the file line counter then
  int filePos = 0;       // records of the command file read then
  std::string row(int r) const {
    std::string s(kScreenCols, ' ');
    for (int c = 0; c < kScreenCols; ++c) s[static_cast<size_t>(c)] = static_cast<char>(grid[r - 1][c].ch);
    return s;
  }
  std::string menuBar() const { return row(1); }
};

class WatchingConsole : public HeadlessConsole {
 public:
  WatchingConsole(std::istream& in, std::ostream* out) : HeadlessConsole(in, out, 25) {}
  std::optional<Key> readKey() override {
    shoot(false);
    return HeadlessConsole::readKey();
  }
  std::optional<std::string> readLine(int maxLen) override {
    shoot(true);
    return HeadlessConsole::readLine(maxLen);
  }
  std::function<void(InputShot&)> onInput;  // fills in the session's part, may act
  std::vector<InputShot> shots;

 private:
  void shoot(bool line) {
    InputShot s;
    s.grid = cells_;
    s.line = line;
    if (onInput) onInput(s);
    shots.push_back(s);
  }
};

// A session in a fresh directory whose keyboard is a script; run() goes
// through the real main loop like TestSession::run.
class ScriptedSession {
 public:
  explicit ScriptedSession(std::string keys = "")
      : dir_(makeDir()), in_(keys), con(in_, &out_), s(con, clock, shell) {
    char old[4096];
    if (getcwd(old, sizeof old)) oldCwd_ = old;
    if (chdir(dir_.c_str()) != 0) oldCwd_.clear();
    setUpScreen(s);
    s.screen.setArrows();
    s.files.print.open(path("t.prt"));
    s.lib.file.open(path("t.mlb"));
    s.ctl.printName.assign("t.prt");
    s.ctl.libraryName.assign("t.mlb");
    s.ctl.inputUnit = kKeyboard;
    s.screen.showMenuBar(menu::kTitle);
    s.screen.setCommandWindow();
    con.onInput = [this](InputShot& shot) {
      shot.fileLines = s.ctl.fileLines;
      shot.filePos = s.files.command.pos();
      if (hook) hook(shot);
    };
  }
  ~ScriptedSession() {
    s.files.print.close();
    s.lib.file.close();
    s.files.command.close();
    if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScriptedSession(const ScriptedSession&) = delete;
  ScriptedSession& operator=(const ScriptedSession&) = delete;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  // Opens the text as the command file (cmd.dat) and runs the main loop
  // until the keyboard script ends.  Returns the number of error menus.
  int run(const std::string& commandFileText) {
    int before = s.ctl.errorMenus;
    open(commandFileText);
    s.ctl.inputUnit = kCommandUnit;
    loop();
    return s.ctl.errorMenus - before;
  }
  // Opens the text as the command file without reading it.
  void open(const std::string& commandFileText) {
    write("cmd.dat", commandFileText);
    s.files.command.open(path("cmd.dat"));
    s.ctl.inputName.assign("cmd.dat");
    s.ctl.inputFileOpen = true;
  }
  // Runs the main loop on from wherever input stands.
  void loop() {
    try {
      commandLoop(s);
    } catch (const EndOfInput&) {
      endedInside = true;
    }
    s.files.print.flush();
  }
  std::string printFile() {
    s.files.print.flush();
    std::ifstream f(path("t.prt"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::string transcript() const { return out_.str(); }
  // Names of the matrices in directory order, joined by commas.
  std::string matrices() const {
    std::string r;
    for (int i = 1; i <= s.lib.matCount; ++i) {
      if (!r.empty()) r += ",";
      r += s.lib.dir[i].name.str();
    }
    return r;
  }

  std::function<void(InputShot&)> hook;  // called at every input request
  bool endedInside = false;             // the keyboard ran dry inside a menu

 private:
  static std::string makeDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velor-modes-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path().string();
    return tmpl;
  }
  std::string dir_, oldCwd_;
  std::istringstream in_;
  std::ostringstream out_;

 public:
  WatchingConsole con;
  FixedClock clock;
  RecordingShell shell;
  Session s;
};

}  // namespace velor::testing
