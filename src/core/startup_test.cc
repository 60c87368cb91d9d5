#include "core/startup.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "core/main_loop.h"
#include "core/test_harness.h"

namespace velor {
namespace {

using testing::runProgram;

std::string velorBinary() {
  const char* env = std::getenv("VELOR_BIN");
  return env ? env : std::string(VELOR_BUILD_DIR) + "/velor";
}
using testing::TestSession;

TEST(FindArgument, Codes) {
  TestSession t;  // runs in its own directory
  std::ofstream("run1.dat") << "stop\n";
  EXPECT_EQ(findArgument(t.s, ".dat").code, 0);  // no arguments at all
  t.s.args = {"run1.dat", "OUT.PRT", "STEPBYSTEP", "new.mlb"};
  struct Case {
    std::string_view key;
    int code, index;
    std::string_view text;
  } cases[] = {
      {".dat", 3, 1, "run1.dat"},  {".prt", 4, 2, "OUT.PRT"},     {"stepbystep", 2, 3, "STEPBYSTEP"},
      {".mlb", 4, 4, "new.mlb"},   {".hlp", 1, 0, ""},            {"interactive", 1, 0, ""},
  };
  for (const auto& k : cases) {
    auto f = findArgument(t.s, k.key);
    EXPECT_EQ(f.code, k.code) << k.key;
    EXPECT_EQ(f.index, k.index) << k.key;
    EXPECT_EQ(f.text, k.text) << k.key;
  }
}

TEST(StartScreen, LogoAndTitle) {
  for (const char* row : kLogo) EXPECT_LE(std::string_view(row).size(), 60u);
  TestSession t;
  t.clock().set(TimeOfDay{9, 5, 7, 0, 23, 12, 2026});
  buildStartScreen(t.s);
  std::string title(t.s.screen.buffer[1].all());
  EXPECT_EQ(title.substr(0, 3), "   ");
  EXPECT_EQ(title.substr(44, 8), " (VELOR)");
  EXPECT_EQ(title.substr(52, 23), "   9:05:07  Dec/23/2026");
  EXPECT_NE(std::string(t.s.screen.buffer[5].all()).find("01.00.16"), std::string::npos);
  EXPECT_EQ(t.s.screen.buffer[9](10 + 0), gfx::kLowerHalf);  // V's first cell
}

// A transcript reader that goes away early (velor ... | true) leaves the
// run going: the print file is complete and closed with its time line.
TEST(Program, AClosedTranscriptPipeDoesNotCutThePrintFile) {
  TestSession t;
  {
    std::ofstream f("run.dat");
    for (int i = 1; i <= 20000; ++i) f << "type line " << i << "\n";
    f << "type the last line\n";
  }
  const std::string cmd = "'" + velorBinary() + "' run.dat out.prt < /dev/null | true";
  std::system(cmd.c_str());
  std::ifstream in("out.prt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" type the last line\n"), std::string::npos);
  EXPECT_NE(all.find(" TIME: "), std::string::npos);
}

// A job started with its standard streams closed (<&- >&- 2>&-) runs as
// with /dev/null: the command file is not taken for the keyboard, and
// neither the transcript nor the diagnostics are written into the print
// file (the files of the run took the free numbers 0, 1 and 2).
TEST(Program, ClosedStandardStreamsTakeNoFileOfTheRun) {
  TestSession t;
  std::ofstream("run.dat") << "define A (2,2) 3.0\nprint Q\nprint A\n";
  const std::string cmd = "'" + velorBinary() + "' run.dat out.prt <&- >&- 2>&-";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 1);
  std::ifstream in("out.prt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find(" print Q\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" the run stopped at line 2: 1 line of run.dat was not run\n"), std::string::npos) << all;
  for (const char* foreign : {"<>", "velor: ", "File Initialization complete", "End-of-File"})
    EXPECT_EQ(all.find(foreign), std::string::npos) << foreign << "\n" << all;
}

// A run stopped from outside while it waits at the keyboard (a grader's
// time limit) leaves the print file of everything done so far.
TEST(Program, APrintFileIsCompleteWhileTheProgramWaits) {
  TestSession t;
  std::ofstream("run.dat") << "define A (2,2) 1.0\nprint A\n";
  const std::string cmd = "(printf '\\n'; sleep 5) | timeout -s TERM 1 '" + velorBinary() +
                          "' run.dat out.prt > /dev/null 2>&1";
  std::system(cmd.c_str());
  std::ifstream in("out.prt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("   2  1.000000 1.000000\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" End-of-File encountered on Input File.\n"), std::string::npos) << all;
}

// Both programs answer --help with their usage and success, and refuse an
// unknown option.
TEST(Program, HelpOptionOfBothPrograms) {
  TestSession t;
  for (const char* program : {"velor", "velordoc"}) {
    const std::string bin = std::string(VELOR_BUILD_DIR) + "/" + program;
    int help = std::system(("'" + bin + "' --help > help.txt 2>&1 < /dev/null").c_str());
    int bad = std::system(("'" + bin + "' --no-such-option > bad.txt 2>&1 < /dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(help) && WEXITSTATUS(help) == 0) << program;
    EXPECT_TRUE(WIFEXITED(bad) && WEXITSTATUS(bad) == 2) << program;
    std::ifstream in("help.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("usage: ", 0), 0u) << program << ": " << text;
  }
}

// The real program, headless: a command file run to its end.
TEST(Program, RunsACommandFileAndStops) {
  auto r = runProgram("type hello\ntime\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.printFile.find(" type hello"), std::string::npos);
  EXPECT_NE(r.printFile.find("Input File ........... run.dat"), std::string::npos);
  EXPECT_NE(r.printFile.find("Output File .......... out.prt"), std::string::npos);
  EXPECT_NE(r.printFile.find("Input Mode ........... fileinput"), std::string::npos);
  EXPECT_NE(r.printFile.find(" End-of-File encountered on Input File."), std::string::npos);
  // "stop" at the end of the keyboard input writes the time line last.
  size_t stop = r.printFile.rfind(" stop");
  size_t time = r.printFile.rfind(" TIME:");
  ASSERT_NE(stop, std::string::npos);
  ASSERT_NE(time, std::string::npos);
  EXPECT_LT(stop, time);
  EXPECT_NE(r.output.find("<<< VELOR version 01.00.16 >>>"), std::string::npos);
}

TEST(Program, FailureGivesExitStatusOne) {
  // A named help file that does not exist keeps the plain form of the menu.
  auto r = runProgram("nosuch\ntype after\n", "", {"nohelp.hlp"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.printFile.find("No VELOR.HLP file. Error_Code =   24"), std::string::npos);
  // After the error menu input is at the keyboard: the file's next line is not run.
  EXPECT_EQ(r.printFile.find(" type after"), std::string::npos);
}

// Arguments that are not used as meant are warnings (exit status 3) that
// name them; --no-help runs without a help file and without a warning.
TEST(Program, ArgumentsThatAreNotUsedAreWarnings) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* told;
  } cases[] = {
      {{"second.dat"}, 3, "velor: warning: second.dat is not used: only the first .dat argument, run.dat, names the command file\n"},
      {{"nohelp.hlp"}, 3, "velor: warning: the help file nohelp.hlp named on the command line does not exist\n"},
      {{"other.prt"}, 3, "velor: warning: other.prt is not used: only the first .prt argument, out.prt, names the print file\n"},
      {{"--no-help"}, 0, ""},
  };
  for (const Case& c : cases) {
    auto r = runProgram("type one\n", "", c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.errors;
    EXPECT_NE(r.errors.find(c.told), std::string::npos) << c.args[0] << r.errors;
    if (c.status == 3) {
      EXPECT_NE(r.printFile.find(std::string(" WARNING: ") + (c.told + 16)), std::string::npos) << r.printFile;
    } else {
      EXPECT_EQ(r.errors, "") << r.errors;
      EXPECT_NE(r.printFile.find("VELOR Help File ...... No help file exists."), std::string::npos) << r.printFile;
    }
  }
}

TEST(Program, AnswerNoEndsWithoutTimeLine) {
  auto r = runProgram("type never\n", "n\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.printFile.find(" type never"), std::string::npos);
  EXPECT_EQ(r.printFile.find("TIME:"), std::string::npos);
  EXPECT_NE(r.output.find("<<< VELOR version 01.00.16 >>>"), std::string::npos);
}

TEST(Program, KeyboardCommandsAfterTheFile) {
  auto r = runProgram("type one\n", "\ntype two\nstop\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.printFile.find(" type two"), std::string::npos);
  EXPECT_NE(r.printFile.find(" stop"), std::string::npos);
}

// The start-up question takes the script's first line as its answer only
// when that line is one: a script of commands for the keyboard keeps its
// first command, even one that begins with N.
TEST(Program, AScriptThatBeginsWithACommandKeepsIt) {
  struct Case {
    std::string script;
    bool runs;  // false: the answer ended the run
    std::string printed;
  } cases[] = {
      {"nodepoint 1 0.0 0.0\ntype two\nstop\n", true, " nodepoint 1 0.0 0.0\n type two\n"},
      {"define A (2,2) 1.0\nprint A\n", true, " define A (2,2) 1.0\n print A\n"},
      {"\ntype two\n", true, " type two\n"},
      {"y\ntype two\n", true, " type two\n"},
      {"Yes\ntype two\n", true, " type two\n"},
      {"<Enter>\ntype two\n", true, " type two\n"},
      {"n\ntype two\n", false, ""},
      {"NO\ntype two\n", false, ""},
  };
  for (const Case& c : cases) {
    auto r = runProgram("", c.script, {"interactive"});
    EXPECT_EQ(r.status, 0) << c.script << r.errors;
    EXPECT_EQ(r.printFile.find("TIME:") != std::string::npos, c.runs) << c.script << r.printFile;
    if (c.runs) {
      EXPECT_NE(r.printFile.find(c.printed), std::string::npos) << c.script << r.printFile;
    } else {
      EXPECT_EQ(r.printFile.find(" type two"), std::string::npos) << c.script << r.printFile;
    }
  }
}

// A command met where a menu or a pause waits for a key is not taken as the
// key its first letter names: the error menu closes as with Q, the pause
// ends, and the command runs at the prompt.
TEST(Program, CommandsOfAScriptAreNotTakenAsMenuKeys) {
  auto r = runProgram("", "print Q\ndelete A\ncensus\ntype last\nstop\n", {"interactive"});
  EXPECT_EQ(r.status, 1) << r.errors;
  for (const char* line : {" print Q\n", " delete A\n", " census\n", " type last\n", " stop\n"})
    EXPECT_NE(r.printFile.find(line), std::string::npos) << line << r.printFile;
  EXPECT_EQ(r.output.find("DosOperations"), std::string::npos) << r.output;
  // A key is still a key: h opens the help viewer, q leaves it and the menu.
  auto keys = runProgram("", "print Q\nh\nq\nq\ntype after\n", {"interactive"});
  EXPECT_NE(keys.printFile.find(" type after\n"), std::string::npos) << keys.printFile;
  EXPECT_EQ(keys.printFile.find("\n q\n"), std::string::npos) << "taken as a command\n" << keys.printFile;
  EXPECT_EQ(keys.printFile.find("error 24"), std::string::npos) << keys.printFile;

  auto paused = runProgram("** a pause\ntype one\n", "type two\nstop\n");
  EXPECT_EQ(paused.status, 0) << paused.errors;
  EXPECT_NE(paused.printFile.find(" type one\n"), std::string::npos) << paused.printFile;
  EXPECT_NE(paused.printFile.find(" type two\n"), std::string::npos) << paused.printFile;
}

TEST(Program, MissingInputFileAsksForAName) {
  // No .dat argument naming an existing file and no velor.dat: the prompt
  // loop runs; "interactive" starts at the keyboard.
  TestSession dirHolder;
  std::string dir = dirHolder.dir();
  std::ofstream(dir + "/keys.txt") << "nothere.dat\ninteractive\n\ntype typed\nstop\n";
  std::string cmd = "cd '" + dir + "' && '" + velorBinary() +
                    "' missing.dat log.prt <keys.txt >out.txt 2>&1";
  testing::ProgramRun r;
  r.status = WEXITSTATUS(std::system(cmd.c_str()));
  std::ifstream po(dir + "/log.prt"), oo(dir + "/out.txt");
  r.printFile.assign(std::istreambuf_iterator<char>(po), std::istreambuf_iterator<char>());
  r.output.assign(std::istreambuf_iterator<char>(oo), std::istreambuf_iterator<char>());
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Input File does not exist; enter new filename:"), std::string::npos);
  EXPECT_NE(r.printFile.find("Input File ........... interactive"), std::string::npos);
  EXPECT_NE(r.printFile.find(" type typed"), std::string::npos);
}

TEST(Program, PrintFileIsAppended) {
  TestSession dirHolder;
  std::string dir = dirHolder.dir();
  std::string bin = velorBinary();
  std::ofstream(dir + "/a.dat") << "type first\n";
  std::string cmd = "cd '" + dir + "' && '" + bin + "' a.dat log.prt </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream f(dir + "/log.prt");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_NE(all.find("Output File (appended) log.prt"), std::string::npos);
  EXPECT_NE(all.find(" type first"), all.rfind(" type first"));  // both runs are in the file
}

TEST(Program, UsageAndVersion) {
  std::string bin = velorBinary();
  EXPECT_EQ(std::system(("'" + bin + "' --version >/dev/null").c_str()), 0);
  EXPECT_EQ(std::system(("'" + bin + "' --help >/dev/null").c_str()), 0);
}

}  // namespace
}  // namespace velor
