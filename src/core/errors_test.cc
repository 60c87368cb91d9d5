#include "core/errors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_harness.h"
#include "core/warnings.h"
#include "tools/help_compiler.h"

namespace velor {
namespace {

using testing::TestSession;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::vector<int> queued(const Session& s) {
  std::vector<int> codes;
  for (int k = 1; k <= s.ctl.nErrors; ++k) codes.push_back(s.ctl.errCodes[k]);
  return codes;
}

TEST(ErrorQueue, RaisingQueuesTheCodesNumberAndStopsTheCommand) {
  TestSession t;
  EXPECT_EQ(raiseError(t.s, err::kElementsWithoutValue), 1);
  EXPECT_EQ(raiseError(t.s, err::kDataLineEmpty), 1);
  EXPECT_EQ(raiseError(t.s, err::kPlotNoNodes), 1);
  EXPECT_EQ(queued(t.s), (std::vector<int>{84, 0, 232}));
}

TEST(ErrorQueue, NineRaisesKeepTheFirstEight) {
  TestSession t;
  for (int k = 1; k <= 9; ++k) raiseError(t.s, static_cast<err::Code>(k));
  EXPECT_EQ(queued(t.s), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// errorQueued: the whole queue by default, or what came after a mark; a
// mark taken on a full queue cannot see new codes, so it counts as raised.
TEST(ErrorQueue, ErrorQueuedAsksTheWholeQueueOrWhatCameAfterAMark) {
  struct Case {
    int before;  // codes queued before the mark
    int after;   // codes raised after it
    bool sinceMark;
    bool anyQueued;
  };
  const Case cases[] = {
      {0, 0, false, false}, {0, 1, true, true},  {2, 0, false, true},
      {2, 1, true, true},   {7, 1, true, true},  {8, 0, true, true},
      {8, 3, true, true},
  };
  for (const Case& k : cases) {
    TestSession t;
    for (int i = 0; i < k.before; ++i) raiseError(t.s, err::kIntegerDoesNotConvert);
    const ErrorMark mark = errorMark(t.s);
    for (int i = 0; i < k.after; ++i) raiseError(t.s, err::kUnknownCommand);
    EXPECT_EQ(errorQueued(t.s, mark), k.sinceMark) << k.before << " before, " << k.after << " after";
    EXPECT_EQ(errorQueued(t.s), k.anyQueued) << k.before << " before, " << k.after << " after";
  }
}

TEST(ErrorQueue, NoMatrixInSlotGivesTheSlotsCode) {
  EXPECT_EQ(noMatrixInSlot(1), err::kNoMatrixInSlot1);
  EXPECT_EQ(noMatrixInSlot(2), err::kNoMatrixInSlot2);
  EXPECT_EQ(noMatrixInSlot(3), err::kNoMatrixInSlot3);
  EXPECT_EQ(noMatrixInSlot(4), err::kNoMatrixInSlot4);
  EXPECT_EQ(noMatrixInSlot(0), err::kNoMatrixInSlot1);
  EXPECT_EQ(noMatrixInSlot(9), err::kNoMatrixInSlot4);
}

// The names of errors.h: (name, number) in the order written.
std::vector<std::pair<std::string, int>> namedCodes() {
  const std::string text = readText(std::string(VELOR_SOURCE_DIR) + "/src/core/errors.h");
  const size_t from = text.find("enum Code : int16_t {");
  const size_t to = text.find("};", from);
  std::vector<std::pair<std::string, int>> names;
  if (from == std::string::npos || to == std::string::npos) return names;
  const std::string block = text.substr(from, to - from);
  std::regex entry(R"(\b(k\w+) = (\d+),)");
  for (std::sregex_iterator it(block.begin(), block.end(), entry), end; it != end; ++it)
    names.emplace_back((*it)[1], std::stoi((*it)[2]));
  return names;
}

// Each code has one name and each name one code, so that a code can be
// found by its name and a name never hides a second meaning.
TEST(ErrorNames, EveryCodeIsNamedOnce) {
  const auto names = namedCodes();
  ASSERT_GE(names.size(), 150u);
  std::map<int, std::string> byCode;
  std::map<std::string, int> byName;
  for (const auto& [name, code] : names) {
    EXPECT_TRUE(byCode.emplace(code, name).second) << code << " is named " << byCode[code] << " and " << name;
    EXPECT_TRUE(byName.emplace(name, code).second) << name << " names " << byName[name] << " and " << code;
    EXPECT_GE(code, 0);
    EXPECT_LE(code, kMaxErrorCode);
  }
}

// The path from a name to what the user reads: the compiled help file's
// message for every named code opens with that code's number.
TEST(ErrorNames, EveryNamedCodeLeadsToItsOwnMessage) {
  help::HelpSource src;
  std::vector<help::CompileError> errors;
  ASSERT_TRUE(help::parseHelpSource(readText(std::string(VELOR_SOURCE_DIR) + "/help/velor_help.txt"), src, errors));
  TestSession t;
  {
    std::ofstream(t.path("velor.hlp"), std::ios::binary) << help::buildHelpFile(src);
  }
  t.s.files.help = std::fopen(t.path("velor.hlp").c_str(), "rb");
  ASSERT_NE(t.s.files.help, nullptr);
  t.s.ctl.helpPresent = true;
  for (const auto& [name, code] : namedCodes()) {
    const std::string lead = "error " + std::to_string(code) + ": ";
    const std::string summary = codeSummary(t.s, code);
    EXPECT_EQ(summary.rfind(lead, 0), 0u) << name << ": " << summary;
    EXPECT_GT(summary.size(), lead.size()) << name << " has no message text";
  }
}

// A failing command raises its named code, the error menu lists that code,
// and the queue is empty afterwards.
TEST(ErrorNames, AFailingCommandShowsTheMessageOfItsNamedCode) {
  TestSession t;
  int codeSeen = -1;
  t.s.afterCommand = [&codeSeen](Session& s, int result) {
    if (result == 1 && errorQueued(s)) codeSeen = s.ctl.errCodes[1];
  };
  EXPECT_EQ(t.run("print NOSUCH\n"), 1);
  EXPECT_EQ(codeSeen, err::kPrintMatrixMissing);
  EXPECT_FALSE(errorQueued(t.s));
  EXPECT_NE(t.printFile().find("Error_Code =   82"), std::string::npos) << t.printFile();
}

}  // namespace
}  // namespace velor
