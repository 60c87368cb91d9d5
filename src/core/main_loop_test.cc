// Whole runs of the real program, headless: how a run ends, and what it
// tells a script on its exit status and standard error.
#include "core/main_loop.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace velor
