#include "core/value_tokens.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/reader.h"
#include "core/session.h"
#include "core/test_harness.h"

namespace velor {
namespace {

using testing::TestSession;

TEST(ValueTokens, MessageSaysWhatToWrite) {
  struct Case {
    const char* token;
    const char* message;
  } cases[] = {
      {"10", "10 is an integer: a value needs a decimal point, 10.0"},
      {"-12", "-12 is an integer: a value needs a decimal point, -12.0"},
      {"+5", "+5 is an integer: a value needs a decimal point, +5.0"},
      {"0", "0 is an integer: a value needs a decimal point, 0.0"},
      {"2E8", "2E8 is not a number: write 2.0E8"},
      {"-3e-4", "-3e-4 is not a number: write -3.0e-4"},
      {"21E+3", "21E+3 is not a number: write 21.0E+3"},
      // Not number-like: nothing to say.
      {"10.", ""},
      {"2.0E8", ""},
      {"E8", ""},
      {"2E", ""},
      {"2E8x", ""},
      {"x", ""},
      {"-", ""},
      {"", ""},
      {"2#101", ""},
      {"1-2", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(valueWithoutPointMessage(c.token), c.message) << c.token;
}

// The texts come from the line as typed, also from a continuation line.
TEST(ValueTokens, ArgumentTextsAreTheTypedOnes) {
  TestSession t;
  Session& s = t.s;
  s.ctl.argLine.set("    +7 2E8 x 1.5 -3 abcdefghijklmn");
  ASSERT_EQ(tokenize(s, 0), 0);
  ASSERT_EQ(s.ctl.nInts, 2);
  EXPECT_EQ(integerArgText(s, 1), "+7");
  EXPECT_EQ(integerArgText(s, 2), "-3");
  EXPECT_EQ(nameArgText(s, 1), "2E8");
  EXPECT_EQ(nameArgText(s, 3), "abcdefghijklmn");
  // Another line in the buffer: the value written out.
  s.ctl.argLine.set("    xx yy");
  EXPECT_EQ(integerArgText(s, 1), "7");
  EXPECT_EQ(integerArgText(s, 9), "");
}

// Refused: the message in the print file and window, the code queued,
// standard error at the place of the line that holds the token.
TEST(ValueTokens, RefusalTellsTheMessageAndQueuesTheCode) {
  TestSession t;
  std::ostringstream diagnostics;
  t.s.diagnostics = &diagnostics;
  t.s.ctl.commandStartLine = 4;
  EXPECT_EQ(refuseValueWithoutPoint(t.s, "10", 6), 1);
  ASSERT_EQ(t.s.ctl.nErrors, 1);
  EXPECT_EQ(t.s.ctl.errCodes[1], err::kValueWithoutPoint);
  EXPECT_NE(t.printFile().find(" ERROR: 10 is an integer: a value needs a decimal point, 10.0\n"), std::string::npos)
      << t.printFile();
  EXPECT_NE(t.transcript().find(" ERROR: 10 is an integer"), std::string::npos);
  EXPECT_NE(diagnostics.str().find(":6: error: 10 is an integer: a value needs a decimal point, 10.0\n"),
            std::string::npos)
      << diagnostics.str();
  warnValueWithoutPoint(t.s, "2E8");
  EXPECT_NE(t.printFile().find(" WARNING: 2E8 is not a number: write 2.0E8\n"), std::string::npos);
  EXPECT_NE(diagnostics.str().find(":4: warning: 2E8 is not a number: write 2.0E8\n"), std::string::npos)
      << diagnostics.str();
}

// The real program: the slip is told where it stands, a read data line at
// its own line, with the codes of that line, and the run fails.
TEST(Program, ValuesWithoutAPointAreToldAtTheirOwnLine) {
  struct Case {
    const char* commands;
    std::vector<std::string> told;
  } cases[] = {
      {"nodepoint 1 0. 0.\nm 1 10\n",
       {"velor: run.dat:2: error: 10 is an integer: a value needs a decimal point, 10.0\n",
        "velor: run.dat:2: error 152: "}},
      {"material 1 2E8 D 7.85\n", {"velor: run.dat:1: error: 2E8 is not a number: write 2.0E8\n"}},
      {"read A (1,2)\n 1 1 4.0 1.0\n 1 1 4 1\nend\n",
       {"velor: run.dat:3: error: 4 is an integer: a value needs a decimal point, 4.0\n",
        "velor: run.dat:3: error: 1 is an integer: a value needs a decimal point, 1.0\n",
        "velor: run.dat:3: error 152: "}},
      {"read A (1,2)\n1 1 4.0 1.0\nend\n",
       {"velor: run.dat:2: error: data lines begin with a blank: 1 at the start of the line would be skipped\n",
        "velor: run.dat:2: error 153: "}},
      {"read A (1,1)\n 2 1 4.0\n 1 1 1.0\nend\n", {"velor: run.dat:2: error 83: "}},
  };
  for (const Case& c : cases) {
    auto r = testing::runProgram(c.commands);
    EXPECT_EQ(r.status, 1) << c.commands << r.errors;
    for (const std::string& told : c.told) EXPECT_NE(r.errors.find(told), std::string::npos) << told << r.errors;
  }
}

// define's initial value without its point: the matrix is made (of zeros)
// and a warning names each such integer.
TEST(Program, DefineWarnsOfAnInitialValueWithoutAPoint) {
  auto r = testing::runProgram("define F (2,1) 3\ndefine K (2,2) 1,5\ndefine G (2,2) 1.5\n");
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_EQ(r.errors,
            "velor: run.dat:1: warning: 3 is an integer: a value needs a decimal point, 3.0\n"
            "velor: run.dat:2: warning: 1 is an integer: a value needs a decimal point, 1.0\n"
            "velor: run.dat:2: warning: 5 is an integer: a value needs a decimal point, 5.0\n");
  EXPECT_NE(r.printFile.find(" define F (2,1) 3\n WARNING: 3 is an integer"), std::string::npos) << r.printFile;
}

// The same for an initial value with an exponent but no point, which the
// tokenizer takes for a name: the matrix is made of zeros and the warning
// says what to write.  A word after the value is no such slip.
TEST(Program, DefineWarnsOfAnExponentWithoutAPoint) {
  auto r = testing::runProgram("define H (2,2) 1e5\ndefine E (2,1) -2E-3\ndefine G (2,2) 1.5 e5\nprint H\n");
  EXPECT_EQ(r.status, 3) << r.errors;
  EXPECT_EQ(r.errors,
            "velor: run.dat:1: warning: 1e5 is not a number: write 1.0e5\n"
            "velor: run.dat:2: warning: -2E-3 is not a number: write -2.0E-3\n");
  EXPECT_NE(r.printFile.find(" define H (2,2) 1e5\n WARNING: 1e5 is not a number"), std::string::npos) << r.printFile;
}

}  // namespace
}  // namespace velor
