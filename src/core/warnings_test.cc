#include "core/warnings.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/main_loop.h"
#include "core/test_harness.h"

namespace velor {
namespace {

using testing::runProgram;
using testing::TestSession;

// A code queued by a command that goes on is reported at once, in the print
// file and the window, and leaves the queue empty for the next command.
TEST(Warnings, QueuedCodeOfACommandThatGoesOnIsReportedAtOnce) {
  TestSession t;
  std::ostringstream diagnostics;
  t.s.diagnostics = &diagnostics;
  t.run("rearrange A &\n");
  EXPECT_EQ(t.s.ctl.nErrors, 0);
  EXPECT_EQ(t.s.ctl.errorMenus, 0);
  EXPECT_EQ(t.s.ctl.warnings, 1);
  EXPECT_EQ(exitStatus(t.s), kExitWarnings);
  EXPECT_NE(t.printFile().find("\n WARNING: error 61\n"), std::string::npos) << t.printFile();
  EXPECT_NE(t.transcript().find(" WARNING: error 61"), std::string::npos) << t.transcript();
  EXPECT_NE(diagnostics.str().find("velor: "), std::string::npos);
  EXPECT_NE(diagnostics.str().find("cmd1.dat:1: warning: error 61\n"), std::string::npos) << diagnostics.str();
}

TEST(Warnings, ExitStatusOrder) {
  TestSession t;
  EXPECT_EQ(exitStatus(t.s), kExitClean);
  reportWarning(t.s, "something worth knowing");
  EXPECT_EQ(exitStatus(t.s), kExitWarnings);
  t.s.ctl.anyError = true;  // an error menu outranks warnings
  EXPECT_EQ(exitStatus(t.s), kExitErrorMenu);
  EXPECT_NE(t.printFile().find(" WARNING: something worth knowing"), std::string::npos);
}

// The real program: the warning's first message line (from the built help
// file) on standard error with the place of the line, exit status 3.
TEST(Program, WarningsGiveExitStatusThreeAndAreToldOnStandardError) {
  auto r = runProgram("type first\nrearrange A &\n");
  EXPECT_EQ(r.status, kExitWarnings) << r.output << r.errors;
  EXPECT_NE(r.errors.find("velor: run.dat:2: warning: error 61"), std::string::npos) << r.errors;
  EXPECT_NE(r.printFile.find(" WARNING: error 61"), std::string::npos) << r.printFile;
  // With the help file the warning carries the message's first sentence.
  EXPECT_EQ(r.errors.find("warning: error 61\n"), std::string::npos) << r.errors;
}

// Standard error is UTF-8 like the print file: the marker of a companion
// name in a message is its Unicode form, not a code-page byte.
TEST(Program, StandardErrorIsUtf8) {
  auto r = runProgram("read A(1,1)\n  1 1  2.0\nadd A A A\n");
  EXPECT_EQ(r.status, kExitErrorMenu);
  EXPECT_NE(r.errors.find("velor: run.dat:3: error 148: a result is one of the operands, or F\u2584 is missing.\n"),
            std::string::npos)
      << r.errors;
}

// The summary on standard error is the message's first sentence, its lines
// joined: a first line alone may stop in mid-phrase.
TEST(Program, StandardErrorGivesTheFirstSentenceOfTheMessage) {
  struct Case {
    const char* commands;
    const char* told;
  } cases[] = {
      // The first line ends "... not positive".
      {"read A (2,2)\n 1 1 1.0 2.0\n 2 1 2.0 1.0\nfactor A U\n",
       "velor: run.dat:4: error 36: factor: the matrix is not positive definite.\n"},
      // A range is not a sentence's end.
      {"nodepoint 1001 0.0 0.0\n", "velor: run.dat:1: error 55: nodepoint number outside 1 .. 1000.\n"},
      // Nor is "e.g.".
      {"read A (2,2)\n 1 1 1.0 2.0\n 2 1 2.0 1.0\nscale A\n",
       "velor: run.dat:4: error 161: scale: no factor (real) on the line, e.g.  scale A 2.0.\n"},
  };
  for (const Case& c : cases) {
    auto r = runProgram(c.commands);
    EXPECT_NE(r.errors.find(c.told), std::string::npos) << c.commands << r.errors;
  }
}

TEST(Warnings, WrapAtBlanksBreaksBetweenWordsAndCutsOnlyOverlongWords) {
  struct Case {
    std::string_view text;
    size_t width;
    std::vector<std::string_view> pieces;
  } cases[] = {
      {"", 10, {""}},
      {"short", 10, {"short"}},
      {"exactly 10", 10, {"exactly 10"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      {"a  b", 2, {"a", "b"}},
      {"abcdefghijkl xy", 5, {"abcde", "fghij", "kl xy"}},
      {"node 3 dx, node 4 dy, node 5", 24, {"node 3 dx, node 4 dy,", "node 5"}},
      {"node 3 dx, node 4 dy, node 5", 16, {"node 3 dx,", "node 4 dy,", "node 5"}},
      {"a, bcd efgh ijk", 12, {"a, bcd efgh", "ijk"}},  // a comma in the first half is no better
      {"abc", 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapAtBlanks(c.text, c.width), c.pieces) << c.text;
}

// A warning longer than the window goes on in lines of its own, so the
// window (and the print file) shows all of it; standard error has it whole.
TEST(Program, ALongWarningIsShownWholeInTheWindow) {
  auto r = runProgram(
      "nodepoint 1 0. 0.\nnodepoint 2 1.5 0.\nnodepoint 3 3.0 0.\nmaterial 1 2.0E8\n"
      "geoproperty 1 0.01 1.0E-4\nbeam2 1 1 1 1 2\nbeam2 2 1 1 2 3\ndbc 1 0. 0.\nf 3 0. -10.\n"
      "setdof\nfemassembly/P K\nsetbc U F\nfemsolve Kaa U F\n");
  EXPECT_EQ(r.status, kExitWarnings) << r.errors;
  const std::string lead = " WARNING: The stiffness is singular: a mechanism moves";
  for (const std::string* seen : {&r.output, &r.printFile}) {
    const size_t at = seen->find(lead);
    ASSERT_NE(at, std::string::npos) << *seen;
    const size_t end = seen->find("is a support missing?\n", at);
    ASSERT_NE(end, std::string::npos) << seen->substr(at);
    std::istringstream lines(seen->substr(at, end - at));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      EXPECT_LE(line.size(), 79u) << line;
      if (count > 1) {
        EXPECT_EQ(line.compare(0, 10, std::string(10, ' ')), 0) << line;
        EXPECT_NE(line[10], ' ') << line;
      }
    }
    EXPECT_GE(count, 2);
  }
  EXPECT_NE(r.errors.find("warning: The stiffness is singular: a mechanism moves Nodepoint 3 dir dy, Nodepoint 2 dir dy"),
            std::string::npos)
      << r.errors;
}

// A line that begins with a blank is an empty command; when its first word
// is a command word the command did not run, and the run says so.
TEST(Program, AnIndentedCommandIsToldThatItDidNotRun) {
  struct Case {
    const char* line;
    const char* word;  // null: nothing to tell
  } cases[] = {
      {"  print A\n", "print"},
      {"\tprint A\n", "print"},
      {"   Define B (2,2) 1.0\n", "Define"},
      {"  1 1 2.0\n", nullptr},
      {"  A B\n", nullptr},
      {"   \n", nullptr},
  };
  for (const Case& c : cases) {
    auto r = runProgram(std::string("define A (2,2) 1.0\n") + c.line + "type end\n");
    if (c.word) {
      EXPECT_EQ(r.status, kExitWarnings) << c.line << r.errors;
      const std::string told = std::string("run.dat:2: warning: \"") + c.word + "\" did not run: the line begins with a blank";
      EXPECT_NE(r.errors.find(told), std::string::npos) << c.line << r.errors;
      EXPECT_NE(r.printFile.find(std::string(" WARNING: \"") + c.word + "\" did not run"), std::string::npos) << r.printFile;
    } else {
      EXPECT_EQ(r.errors.find("did not run"), std::string::npos) << c.line << r.errors;
      EXPECT_EQ(r.printFile.find("did not run"), std::string::npos) << c.line << r.printFile;
    }
  }
}

TEST(Program, ACleanRunSaysNothingOnStandardError) {
  auto r = runProgram("type hello\n");
  EXPECT_EQ(r.status, kExitClean);
  EXPECT_EQ(r.errors, "");
}

}  // namespace
}  // namespace velor
