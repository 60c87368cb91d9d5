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
  // With the help file the warning carries the message's first line.
  EXPECT_EQ(r.errors.find("warning: error 61\n"), std::string::npos) << r.errors;
}

// Standard error is UTF-8 like the print file: the marker of a companion
// name in a message's first line is its Unicode form, not a code-page byte.
TEST(Program, StandardErrorIsUtf8) {
  auto r = runProgram("read A(1,1)\n  1 1  2.0\nadd A A A\n");
  EXPECT_EQ(r.status, kExitErrorMenu);
  EXPECT_NE(r.errors.find("velor: run.dat:3: error 148: a result is one of the operands, or F\u2584\n"),
            std::string::npos)
      << r.errors;
}

TEST(Program, ACleanRunSaysNothingOnStandardError) {
  auto r = runProgram("type hello\n");
  EXPECT_EQ(r.status, kExitClean);
  EXPECT_EQ(r.errors, "");
}

}  // namespace
}  // namespace velor
