// Test support for the help viewer, the error menu and VELORdoc: a session
// with a headless console that keeps a copy of the screen at every key read,
// a compiled help file and a print file in a temporary directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console/headless_console.h"
#include "core/platform.h"
#include "core/session.h"
#include "tools/help_compiler.h"

namespace velor::testing {

// Remembers the screen as it stood whenever a key was asked for, so that
// tests can look at what a full-screen tool showed before it closed.
class SnapshotConsole : public HeadlessConsole {
 public:
  using Grid = std::array<std::array<Cell, kScreenCols>, kMaxScreenRows>;
  SnapshotConsole(std::istream& in, int rows) : HeadlessConsole(in, nullptr, rows) {}
  std::optional<Key> readKey() override {
    shots.push_back(cells_);
    return HeadlessConsole::readKey();
  }
  std::vector<Grid> shots;
  static std::string rowOf(const Grid& g, int row) {
    std::string s(kScreenCols, ' ');
    for (int c = 0; c < kScreenCols; ++c) s[c] = static_cast<char>(g[row - 1][c].ch);
    return s;
  }
};

// Help source text with n topics "Topic k" of `lines(k)` lines each.
inline std::string topicsSource(int n, int (*lines)(int)) {
  std::string text;
  for (int k = 1; k <= n; ++k) {
    text += "@topic Topic " + std::to_string(k) + "\n";
    for (int i = 1; i <= lines(k); ++i) text += "topic " + std::to_string(k) + " line " + std::to_string(i) + "\n";
  }
  return text;
}

inline std::string compileHelp(const std::string& source) {
  help::HelpSource src;
  std::vector<help::CompileError> errors;
  if (!help::parseHelpSource(source, src, errors)) return {};
  return help::buildHelpFile(src);
}

class HelpSession {
 public:
  // keys: one key or line per script line; helpBytes empty = no help file.
  HelpSession(const std::string& keys, const std::string& helpBytes, int rows = 25)
      : in_(keys), con(in_, rows), s(con, clock, shell) {
    static int serial = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("velor_help_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::create_directories(dir_);
    s.screen.setUp();
    s.screen.setArrows();
    s.files.print.open(path("t.prt"));
    if (!helpBytes.empty()) {
      std::ofstream(path("t.hlp"), std::ios::binary) << helpBytes;
      s.files.help = std::fopen(path("t.hlp").c_str(), "rb");
      s.ctl.helpPresent = s.files.help != nullptr;
    }
  }
  ~HelpSession() {
    s.files.closeHelp();
    s.files.print.close();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string printFile() {
    s.files.print.flush();
    std::ifstream in(path("t.prt"));
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::istringstream in_;
  std::filesystem::path dir_;

 public:
  SnapshotConsole con;
  FixedClock clock;
  NoShell shell;
  Session s;
};

}  // namespace velor::testing
