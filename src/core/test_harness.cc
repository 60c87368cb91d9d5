/*
 * Runs command text in two ways: inside the process, through a session whose files sit in a
 * temporary directory, or by starting the built program through the shell. In-process text is
 * first written to a numbered command file, which the session then reads like any other input.
 * Callers get back the number of error menus shown, or the captured status and output files.
 */
#include "core/test_harness.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/main_loop.h"
#include "core/reader.h"

namespace velor::testing {

namespace {
std::string makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velor-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl itself becomes the new directory's name.
  if (!mkdtemp(tmpl.data())) return std::filesystem::temp_directory_path().string();
  return tmpl;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
}  // namespace

TestSession::TestSession()
    : dir_(makeTempDir()),
      console_(in_, &out_, 25),
      session_(std::make_unique<Session>(console_, clock_, shell_)),
      s(*session_) {
  // Relative file names of commands (writefile k.dat) land in the directory.
  char old[4096];
  // An empty oldCwd_ tells the destructor that there is no directory to go back to.
  if (getcwd(old, sizeof old)) oldCwd_ = old;
  if (chdir(dir_.c_str()) != 0) oldCwd_.clear();
  setUpScreen(s);
  s.files.print.open(path("t.prt"));
  s.lib.file.open(path("t.mlb"));
  s.ctl.printName.assign(path("t.prt"));
  s.ctl.libraryName.assign(path("t.mlb"));
  s.ctl.inputUnit = kKeyboard;
  s.ctl.executing = true;
  s.screen.showMenuBar(menu::kTitle);
  s.screen.setCommandWindow();
}

TestSession::~TestSession() {
  s.files.print.close();
  s.lib.file.close();
  s.files.command.close();
  if (!oldCwd_.empty() && chdir(oldCwd_.c_str()) != 0) {
  }
  // With an error code, remove_all reports a file system failure without throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TestSession::keys(std::string_view script) {
  // The end-of-file state left by a used-up script would survive str() and block the new one.
  in_.clear();
  in_.str(std::string(script));
}

void TestSession::openCommandText(std::string_view text) {
  std::string file = path("cmd" + std::to_string(++runs_) + ".dat");
  {
    // The inner scope closes the stream, so the whole text is on disk before the session opens the
    // file.
    std::ofstream f(file, std::ios::binary);
    f << text;
  }
  s.files.command.open(file);
  s.ctl.inputName.assign(file);
  s.ctl.inputFileOpen = true;
  s.ctl.inputUnit = kCommandUnit;
}

int TestSession::run(std::string_view text) {
  // The counter runs on across calls, so the result is a difference: 2 before and 3 after gives 1.
  int before = s.ctl.errorMenus;
  openCommandText(text);
  try {
    commandLoop(s);
  } catch (const EndOfInput&) {
  }
  s.files.print.flush();
  return s.ctl.errorMenus - before;
}

int TestSession::one(std::string_view text) {
  int before = s.ctl.errorMenus;
  openCommandText(text);
  try {
    if (readCommand(s) == 1)
      showErrorMenu(s);
    else
      dispatch(s);
  } catch (const EndOfInput&) {
  }
  s.files.print.flush();
  return s.ctl.errorMenus - before;
}

std::string TestSession::printFile() const {
  session_->files.print.flush();
  return slurp(dir_ + "/t.prt");
}

ProgramRun runProgramIn(const std::string& dir, const std::vector<std::string>& args,
                        std::string_view stdinText, const std::string& printName) {
  ProgramRun r;
  const char* env = std::getenv("VELOR_BIN");
  std::string bin = env ? env : std::string(VELOR_BUILD_DIR) + "/velor";
  // The unnamed stream closes at the end of this statement, before the shell reads the file.
  std::ofstream(dir + "/stdin.txt", std::ios::binary) << stdinText;
  std::string cmd = "cd '" + dir + "' && '" + bin + "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " < stdin.txt > stdout.txt 2> stderr.txt";
  int st = std::system(cmd.c_str());
  // A shell that did not exit normally gives -1.
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.printFile = slurp(dir + "/" + printName);
  r.output = slurp(dir + "/stdout.txt");
  r.errors = slurp(dir + "/stderr.txt");
  return r;
}

ProgramRun runProgram(std::string_view commandFileText, std::string_view stdinText,
                      const std::vector<std::string>& extraArgs) {
  std::string dir = makeTempDir();
  std::ofstream(dir + "/run.dat", std::ios::binary) << commandFileText;
  std::vector<std::string> args{"run.dat", "out.prt"};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  ProgramRun r = runProgramIn(dir, args, stdinText, "out.prt");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}

}  // namespace velor::testing
