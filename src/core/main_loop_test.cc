// Whole runs of the real program, headless: how a run ends, and what it
// tells a script on its exit status and standard error.
#include "core/main_loop.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/test_harness.h"

namespace velor {
namespace {

using testing::runProgram;

constexpr std::string_view kBanner = "<<< VELOR version 01.00.16 >>>";

std::string typeLines(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "type line " + std::to_string(k) + "\n";
  return text;
}

// However the keyboard input runs out, and whatever menu is open then, the
// run ends through the stop sequence: time line, files closed, banner.
TEST(RunEnd, EndOfInputInAnyMenuEndsThroughTheStopSequence) {
  struct Case {
    std::string name, commands, keys;
  } cases[] = {
      {"autopause menu, no keys", "autopause 2\ndefine A(1,1) 1.0\nstop\n", ""},
      {"autopause/n, no keys", "autopause/n 5\n" + typeLines(60) + "stop\n", ""},
      {"autopause/n, one Enter", "autopause/n 5\n" + typeLines(60) + "stop\n", "\n"},
      {"autopause/n, three Enters", "autopause/n 5\n" + typeLines(60) + "stop\n", "\n\n\n"},
      {"autopause/n, eight Enters", "autopause/n 5\n" + typeLines(60) + "stop\n", "\n\n\n\n\n\n\n\n"},
      {"autopause, file ends", "autopause 3\n" + typeLines(10), "\n\n\n\n\n\n"},
      {"step-by-step menu", "stepbystep\ntype a\ntype b\n", "\n"},
      {"mode menu", "mode\n", ""},
      {"pause of a ** comment", "** wait here\ntype after\n", ""},
      {"duplicate question", "define A(1,1) 1.0\nread A\n 1 1 2.0\nread B(1,1)\n 1 1 3.0\n"
                             "duplicate A B\n", ""},
      {"data line at the keyboard", "interactive\n", "read A(2,2)\n"},
      {"dos operations menu", "dosoperati\n", ""},
      {"review of the print file", "reviewoutp\n", ""},
  };
  for (const auto& k : cases) {
    auto r = runProgram(k.commands, k.keys);
    EXPECT_TRUE(r.status == 0 || r.status == 1) << k.name << ": status " << r.status << "\n" << r.output;
    EXPECT_NE(r.output.find(kBanner), std::string::npos) << k.name << "\n" << r.output;
    EXPECT_EQ(r.errors.find("terminate"), std::string::npos) << k.name;
    EXPECT_NE(r.printFile.find(" TIME:"), std::string::npos) << k.name << "\n" << r.printFile;
  }
}

// Every error menu's codes reach standard error with the place of the
// failing line and the first sentence of each message, so that a script's log
// shows why the run failed.
TEST(RunReport, ErrorMenuCodesAreToldOnStandardError) {
  struct Case {
    std::string name, commands;
    std::vector<std::string> args;
    std::vector<std::string> lines;
  } cases[] = {
      {"unknown word", "type a\nnosuch A\n", {},
       {"velor: run.dat:2: error 24: unknown command word."}},
      {"two codes", "errorcheck 24 25\n", {},
       {"velor: run.dat:1: error 24: unknown command word.", "velor: run.dat:1: error 25: "}},
      {"no help file", "type a\n\nnosuch A\n", {"nohelp.hlp"}, {"velor: run.dat:3: error 24\n"}},
  };
  for (const auto& k : cases) {
    auto r = runProgram(k.commands, "", k.args);
    EXPECT_EQ(r.status, 1) << k.name;
    for (const auto& line : k.lines) EXPECT_NE(r.errors.find(line), std::string::npos) << k.name << "\n" << r.errors;
  }
}

// Wherever the keys run out before the command file's end, the run says
// which line it stopped at and how much was not run, and never exits 0; a
// run that reads its whole file says nothing of the kind.
TEST(RunReport, ARunThatEndsBeforeItsFileSaysSo) {
  const std::string atTwo = "the run stopped at line 2: 2 lines of run.dat were not run";
  // Step by step, the run stops at the line it offers.
  const std::string atThree = "the run stopped at line 3: 1 line of run.dat was not run";
  const std::pair<const char*, std::string> cases[] = {
      {"** a pause\n", atTwo}, {"autopause\n", atTwo}, {"help\n", atTwo},
      {"nosuch A\n", atTwo},   {"stepbystep\n", atThree}};
  for (const auto& [line, notice] : cases) {
    auto r = runProgram(std::string("type a\n") + line + "type b\ntype c\n");
    EXPECT_NE(r.status, 0) << line << r.output;
    const std::string place = notice == atTwo ? "velor: run.dat:2: " : "velor: run.dat:3: ";
    EXPECT_NE(r.errors.find(place + notice + "\n"), std::string::npos) << line << r.errors;
    EXPECT_NE(r.printFile.find(" " + notice + "\n"), std::string::npos) << line << r.printFile;
    EXPECT_NE(r.output.find(notice), std::string::npos) << line << r.output;
    EXPECT_EQ(r.printFile.find(" type b"), std::string::npos) << line;
  }
  auto whole = runProgram("type a\ntype b\n");
  EXPECT_EQ(whole.status, 0) << whole.errors;
  EXPECT_EQ(whole.printFile.find("the run stopped"), std::string::npos);
  // A stop read from the file is its author's end.
  auto stopped = runProgram("type a\nstop\ntype b\n");
  EXPECT_EQ(stopped.status, 0) << stopped.errors;
  EXPECT_EQ(stopped.printFile.find("the run stopped"), std::string::npos);
}

// An input line cut at column 80 is a warning like any other.
TEST(RunReport, AnOverlongLineIsAWarning) {
  auto r = runProgram("type " + std::string(90, 'a') + "\ntype b\n");
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.printFile.find(" WARNING: input line longer than 80 columns"), std::string::npos) << r.printFile;
  EXPECT_NE(r.errors.find("velor: run.dat:1: warning: input line longer than 80 columns"), std::string::npos)
      << r.errors;
}

// reviewfile of a file that is not there does not stop the command file:
// its error 70 is reported at once as a warning.
TEST(RunReport, ReviewOfAMissingFileIsAWarning) {
  auto r = runProgram("reviewfile none.txt\ntype after\n");
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_NE(r.printFile.find(" WARNING: error 70: the file does not exist"), std::string::npos) << r.printFile;
  EXPECT_NE(r.printFile.find(" type after"), std::string::npos);
  EXPECT_EQ(r.printFile.find("Error Messages"), std::string::npos);
  EXPECT_NE(r.errors.find("velor: run.dat:1: warning: error 70: "), std::string::npos) << r.errors;
}

// A code queued on the line of a command that then waits for a key is told
// even when the keys have run out there, as a warning; the line after it
// was never run, which the run says, and its status is 1.
TEST(RunReport, ACodeQueuedBeforeTheEndOfTheKeysIsAWarning) {
  for (const char* line : {"mode 1.5.6\n", "autopause 3 1.5.6\n", "dosoperati 1.5.6\n"}) {
    auto r = runProgram(std::string("type a\n") + line + "type b\n");
    EXPECT_EQ(r.status, 1) << line << r.output;
    EXPECT_NE(r.errors.find("velor: run.dat:2: the run stopped at line 2: 1 line of run.dat was not run\n"),
              std::string::npos)
        << line << r.errors;
    EXPECT_NE(r.printFile.find(" the run stopped at line 2: 1 line of run.dat was not run\n"), std::string::npos)
        << line << r.printFile;
    EXPECT_NE(r.errors.find("velor: run.dat:2: warning: error 63: "), std::string::npos) << line << r.errors;
    EXPECT_NE(r.printFile.find(" WARNING: error 63: "), std::string::npos) << line << r.printFile;
    EXPECT_NE(r.output.find(kBanner), std::string::npos) << line;
  }
}

// A fresh directory for one run of the program, removed afterwards.
struct RunDir {
  RunDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velor-run-XXXXXX").string();
    path = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~RunDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  void write(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path());
    std::ofstream(path + "/" + name) << text;
  }
  std::string path;
};

// Names given on the command line are used in full, whatever their length;
// the start screen shortens a name that does not fit in the middle, and the
// print file's copy of it keeps the name as far as its 79 columns allow.
TEST(RunStart, LongNamesFromTheCommandLineAreUsedInFull) {
  RunDir d;
  const std::string folder = "some/longer/folder/name/";
  d.write(folder + "cantilever.dat", "type ok\n");
  const std::string print = folder + "and_a_long_print_file_name_too.prt";
  auto r = testing::runProgramIn(d.path, {folder + "cantilever.dat", print}, "", print);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.printFile.find(" type ok"), std::string::npos) << r.printFile;
  EXPECT_NE(r.printFile.find("Input File ........... some/longer/folder/name/cantilever.dat\n"),
            std::string::npos) << r.printFile;
  EXPECT_NE(r.printFile.find("Output File .......... some/longer/folder/name/and...ng_print_file_name_too.prt\n"),
            std::string::npos) << r.printFile;
  EXPECT_NE(r.output.find("Input File ........... some/longer/fold...e/cantilever.dat\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.errors, "");
}

// A headless run whose files cannot be used says why in one line on
// standard error and exits with status 2; no command runs.
TEST(RunStart, AFileThatCannotBeUsedEndsTheRunWithStatusTwo) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string directory, link;  // made in the run's directory first
    std::string line;             // told on standard error
  } cases[] = {
      {"missing command file", {"missing.dat", "o.prt"}, "", "",
       "velor: cannot open the command file missing.dat: No such file or directory\n"},
      {"print file that is a directory", {"run.dat", "d.prt"}, "d.prt", "",
       "velor: cannot open the print file d.prt: Is a directory\n"},
      {"print file on a full disk", {"run.dat", "full.prt"}, "", "full.prt",
       "velor: cannot write the print file full.prt: No space left on device\n"},
      {"library that is a directory", {"run.dat", "o.prt", "x.mlb"}, "x.mlb", "",
       "velor: cannot create the matrix library file x.mlb: Is a directory\n"},
      {"library in a missing folder", {"run.dat", "o.prt", "nodir/x.mlb"}, "", "",
       "velor: cannot create the matrix library file nodir/x.mlb: No such file or directory\n"},
  };
  for (const auto& k : cases) {
    RunDir d;
    d.write("run.dat", "type ran\n");
    if (!k.directory.empty()) std::filesystem::create_directory(d.path + "/" + k.directory);
    if (!k.link.empty()) std::filesystem::create_symlink("/dev/full", d.path + "/" + k.link);
    auto r = testing::runProgramIn(d.path, k.args, "", "o.prt");
    EXPECT_EQ(r.status, 2) << k.name << "\n" << r.errors;
    EXPECT_EQ(r.errors, k.line) << k.name;
    EXPECT_EQ(r.printFile.find(" type ran"), std::string::npos) << k.name;
    // A run that cannot start leaves no library file of its own behind.
    if (k.args.size() < 3) {
      EXPECT_FALSE(std::filesystem::exists(d.path + "/velor.mlb")) << k.name;
    }
  }
}

// A print file without write permission: the run (by a user who is not
// root, for whom every file is writable) says so and exits with status 2.
TEST(RunStart, AReadOnlyPrintFileEndsTheRunWithStatusTwo) {
  RunDir d;
  d.write("run.dat", "type ran\n");
  d.write("ro.prt", "");
  namespace fs = std::filesystem;
  fs::permissions(d.path + "/ro.prt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::string launcher;
  if (geteuid() == 0) {
    // Root runs the program as nobody, from a copy it can reach.
    const char* bin = std::getenv("VELOR_BIN");
    ASSERT_NE(bin, nullptr);
    fs::copy_file(bin, d.path + "/velor");
    fs::permissions(d.path, fs::perms::all);
    launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups ./velor";
  } else {
    launcher = std::string("'") + std::getenv("VELOR_BIN") + "'";
  }
  const std::string cmd = "cd '" + d.path + "' && " + launcher + " run.dat ro.prt </dev/null >stdout.txt 2>stderr.txt";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 2);
  std::ifstream err(d.path + "/stderr.txt");
  const std::string errors((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(errors.find("velor: cannot open the print file ro.prt: Permission denied\n"), std::string::npos) << errors;
  EXPECT_EQ(fs::file_size(d.path + "/ro.prt"), 0u);
  EXPECT_FALSE(fs::exists(d.path + "/velor.mlb"));
}

}  // namespace
}  // namespace velor
