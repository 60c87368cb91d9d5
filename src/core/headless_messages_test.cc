// What a headless run tells for inputs that cannot work: the cause, at the
// line that holds it, with the exit status the failure deserves.  One
// smallest command file per point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/test_harness.h"

namespace velor {
namespace {

TEST(Program, InputFaultsAreToldAtTheirLineWithTheirCause) {
  struct Case {
    const char* what;
    const char* commands;
    int status;
    std::vector<std::string> told;   // on standard error
    std::vector<std::string> untold;  // must not be there
  } cases[] = {
      {"a load without decimal points", "nodepoint 2 1. 0.\nf 2 0 -12\n", 1,
       {"run.dat:2: error: 0 is an integer: a value needs a decimal point, 0.0\n",
        "run.dat:2: error: -12 is an integer: a value needs a decimal point, -12.0\n"},
       {"error 55"}},
      {"bar2 in the grid space, refused at its own line",
       "ndspace 4\nnodepoint 1 0. 0. 0.\nnodepoint 2 1. 0. 0.\nmaterial 1 1000.\ngeoproperty 1 1.\n"
       "bar2 1 1 1 1 2\nsetdof\n",
       1, {"run.dat:6: error 11: no bars in the grid space.\n"}, {"error 26", "error 113"}},
      {"partition without block sizes", "define A (4,4) 1.0\npartition A P(|)\n", 1,
       {"run.dat:2: error 80: partition: the sizes need"}, {"error 0:", "error 26"}},
      {"read of a diagonal after define, with /s", "define D (3,3) 0.0\nread/s D\n 1 1 4.0\n 2 2 5.0\n 3 3 6.0\nend\n", 0,
       {}, {"error"}},
      {"read of a diagonal without /s", "read D (2,2)\n 1 1 4.0\n 2 2 5.0\nend\n", 1, {"run.dat:1: error 84: "}, {}},
  };
  for (const Case& c : cases) {
    const auto r = testing::runProgram(c.commands);
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors;
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.errors;
    for (const std::string& t : c.told) EXPECT_NE(r.errors.find(t), std::string::npos) << c.what << ": " << t << "\n" << r.errors;
    for (const std::string& t : c.untold) EXPECT_EQ(r.errors.find(t), std::string::npos) << c.what << ": " << t << "\n" << r.errors;
  }
}

// The companion marker as the help shows it (UTF-8) names the companion,
// in a command file and typed at the keyboard alike; the single byte too.
TEST(Program, TheMarkerAsTheHelpShowsItNamesTheCompanion) {
  const std::string commands = "define F (2,1) 1.5\nduplicate F F\xE2\x96\x84\nprint F\xE2\x96\x84\n";
  // The command file also keeps the single code-page byte; the keyboard
  // delivers UTF-8 only.
  const auto fromFile = testing::runProgram(commands + "print F\xDC\n");
  const auto typed = testing::runProgram("", "\n" + commands + "print F\xE2\x96\x84\nstop\n", {"interactive"});
  for (const auto* r : {&fromFile, &typed}) {
    EXPECT_EQ(r->status, 0) << r->errors;
    // Both prints show the companion: two tables of 1.5.
    size_t tables = 0;
    for (size_t at = r->printFile.find("   1  1.500000\n   2  1.500000\n"); at != std::string::npos;
         at = r->printFile.find("   1  1.500000\n   2  1.500000\n", at + 1))
      ++tables;
    EXPECT_EQ(tables, 2u) << r->printFile;
    EXPECT_NE(r->printFile.find(" print F\xE2\x96\x84\n"), std::string::npos) << r->printFile;
  }
}

}  // namespace
}  // namespace velor
