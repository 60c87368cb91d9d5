#include "tools/help_viewer.h"

#include <gtest/gtest.h>

#include "tools/help_file.h"
#include "tools/help_test_support.h"

namespace velor {
namespace {

using testing::HelpSession;
using testing::SnapshotConsole;

int threeLines(int) { return 3; }
// Topic 1 is one page (12 lines at 25 rows), topic 2 longer than two pages.
int mixedLines(int k) { return k == 1 ? 12 : k == 2 ? 30 : 2; }

std::string at(const SnapshotConsole::Grid& g, int row, int col, int len) {
  return SnapshotConsole::rowOf(g, row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}
uint8_t chAt(const SnapshotConsole::Grid& g, int row, int col) { return g[row - 1][col - 1].ch; }
uint8_t fgAt(const SnapshotConsole::Grid& g, int row, int col) { return g[row - 1][col - 1].fg; }

TEST(HelpViewer, TitleBoxAtTheRightWithSelectionAndMarkers) {
  HelpSession t("<Esc>\n", testing::compileHelp(testing::topicsSource(30, threeLines)));
  const int marks[] = {3, 0, 500};
  EXPECT_EQ(helpViewer(t.s, marks), kHelpLeft);
  ASSERT_EQ(t.con.shots.size(), 1u);
  const auto& g = t.con.shots[0];
  // Menu line 2 on the menu bar, arrows in place.
  EXPECT_EQ(SnapshotConsole::rowOf(g, 1).substr(0, 17), std::string("[help_menu]  move"));
  EXPECT_EQ(chAt(g, 1, 20), 24);
  // The box: columns 58..80, rows 2..15 (page 12 + 2) on a 25-row screen.
  EXPECT_EQ(chAt(g, 2, 58), 218);
  EXPECT_EQ(chAt(g, 2, 80), 191);
  EXPECT_EQ(chAt(g, 15, 58), 192);
  EXPECT_EQ(chAt(g, 15, 80), 217);
  EXPECT_EQ(chAt(g, 9, 58), 179);
  EXPECT_EQ(chAt(g, 9, 80), 179);
  EXPECT_NE(SnapshotConsole::rowOf(g, 2).find("Topics Menu"), std::string::npos);
  EXPECT_EQ(at(g, 3, 60, 7), "Topic 1");
  EXPECT_EQ(at(g, 14, 60, 8), "Topic 12");
  EXPECT_EQ(chAt(g, 16, 58), ' ');
  // Selection on title 1 in the highlight colour, the others normal.
  EXPECT_EQ(fgAt(g, 3, 60), 15);
  EXPECT_EQ(fgAt(g, 4, 60), 7);
  // Topic 3 is marked in the 20th column of its title.
  EXPECT_EQ(chAt(g, 5, 79), 220);
  EXPECT_EQ(chAt(g, 4, 79), ' ');
  // Leaving redraws the command window: the box is gone.
  EXPECT_EQ(t.s.screen.con.cell(2, 58).ch, ' ');
}

TEST(HelpViewer, ListKeysMoveAndPage) {
  struct Step {
    const char* key;
    int firstShown;  // title on the first row of the box
    int selected;    // highlighted title
  };
  // 30 topics, pages of 12: the list is 36 long (three pages).
  const Step steps[] = {
      {"<Down>", 1, 2},  {"<Up>", 1, 1},     {"<Up>", 1, 1},   {"<PgDn>", 13, 13}, {"<PgDn>", 25, 25},
      {"<PgDn>", 25, 25}, {"<Down>", 25, 26}, {"<PgUp>", 13, 14}, {"<End>", 25, 30}, {"<Home>", 1, 1},
  };
  std::string keys;
  for (const auto& st : steps) keys += std::string(st.key) + "\n";
  for (int i = 0; i < 11; ++i) keys += "<Down>\n";  // to title 12, the last row of page 1
  keys += "<Down>\n";                             // leaves the page: page 2 with title 13
  keys += "q\n";
  HelpSession t(keys, testing::compileHelp(testing::topicsSource(30, threeLines)));
  EXPECT_EQ(helpViewer(t.s), kHelpLeft);
  const auto& shots = t.con.shots;
  ASSERT_EQ(shots.size(), std::size(steps) + 13);
  auto firstShown = [](const SnapshotConsole::Grid& g) { return SnapshotConsole::rowOf(g, 3).substr(59, 9); };
  auto highlightedRow = [](const SnapshotConsole::Grid& g) {
    for (int r = 3; r <= 14; ++r)
      if (g[r - 1][60].fg == 15) return r;
    return 0;
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(std::string("after ") + steps[i].key + " (step " + std::to_string(i + 1) + ")");
    const auto& g = shots[i + 1];
    std::string want = "Topic " + std::to_string(steps[i].firstShown);
    want.resize(9, ' ');
    EXPECT_EQ(firstShown(g), want);
    EXPECT_EQ(highlightedRow(g), 3 + steps[i].selected - steps[i].firstShown);
  }
  // The last page shows topics 25..30 and blank rows after them.
  EXPECT_EQ(at(shots[9], 8, 60, 8), "Topic 30");
  EXPECT_EQ(at(shots[9], 9, 60, 8), "        ");
  // Down from the last row of a page turns the page.
  const auto& turned = shots.back();
  EXPECT_EQ(firstShown(turned), "Topic 13 ");
  EXPECT_EQ(highlightedRow(turned), 3);
}

TEST(HelpViewer, TopicViewBoxTitleIndicatorsAndPrinting) {
  // Topic 2 (30 lines): Start, More, End.  Topic 1 (exactly one page): none.
  std::string keys =
      "<Down>\n"  // select topic 2
      "s\n"       // open it: Start
      "<PgDn>\n"  // lines 13..24: More
      "<End>\n"   // lines 19..30: End
      "p\n"
      "p\n"       // printed once only
      "<Esc>\n"   // back to the list
      "<Up>\n"
      "s\n"       // topic 1: one page, no indicator
      "q\n"
      "<Esc>\n";
  HelpSession t(keys, testing::compileHelp(testing::topicsSource(3, mixedLines)));
  EXPECT_EQ(helpViewer(t.s), kHelpLeft);
  const auto& shots = t.con.shots;
  ASSERT_EQ(shots.size(), 11u);
  const auto& start = shots[2];
  EXPECT_EQ(chAt(start, 2, 18), 218);
  EXPECT_EQ(chAt(start, 2, 80), 191);
  EXPECT_EQ(chAt(start, 15, 18), 192);
  EXPECT_EQ(chAt(start, 15, 80), 217);
  EXPECT_EQ(chAt(start, 3, 18), 179);
  EXPECT_EQ(chAt(start, 3, 80), 179);
  // Title "Topic 2" (7 characters) starts at column 49 - 7/2 = 46.
  EXPECT_EQ(at(start, 2, 46, 7), "Topic 2");
  EXPECT_EQ(at(start, 3, 20, 14), "topic 2 line 1");
  EXPECT_EQ(at(start, 14, 20, 15), "topic 2 line 12");
  EXPECT_EQ(at(start, 15, 45, 7), " Start ");
  EXPECT_EQ(at(shots[3], 3, 20, 15), "topic 2 line 13");
  EXPECT_EQ(at(shots[3], 15, 45, 6), " More ");
  EXPECT_EQ(at(shots[4], 14, 20, 15), "topic 2 line 30");
  EXPECT_EQ(at(shots[4], 15, 45, 5), " End ");
  // Topic 1: a single page shows no indicator.
  const auto& single = shots[9];
  EXPECT_EQ(at(single, 14, 20, 15), "topic 1 line 12");
  EXPECT_EQ(chAt(single, 15, 45), 196);
  EXPECT_EQ(chAt(single, 15, 46), 196);

  std::string prt = t.printFile();
  std::string expected = "          Topic 2\n";
  for (int i = 1; i <= 30; ++i) expected += "          topic 2 line " + std::to_string(i) + "\n";
  expected += "\n";
  EXPECT_EQ(prt, expected);
}

TEST(HelpViewer, ATopicLongerThanAViewEndsTheViewer) {
  std::string bytes = testing::compileHelp(testing::topicsSource(2, [](int k) { return k == 1 ? 120 : 5; }));
  help::HelpFile f(bytes);
  ASSERT_EQ(f.topicLength(1), 120);
  // Topic 2 starts one record later: topic 1 has 121 lines.
  size_t entry = static_cast<size_t>(f.h2() - 1) * help::kRecordSize + 2;
  int start2 = f.topicStart(2) + 1;
  bytes[entry] = static_cast<char>(start2 & 0xFF);
  bytes[entry + 1] = static_cast<char>(start2 >> 8);
  HelpSession t("s\n<End>\n<Esc>\n<Down>\n", bytes);
  EXPECT_EQ(helpViewer(t.s), kHelpLongTopic);
  // The 121st line is not shown: the last line at the bottom is line 120.
  EXPECT_EQ(at(t.con.shots[2], 14, 20, 16), "topic 1 line 120");
  EXPECT_EQ(t.con.shots.size(), 3u);  // the viewer closed after the topic
}

TEST(HelpViewer, WithoutAHelpFileNothingHappens) {
  HelpSession t("<Esc>\n", "");
  EXPECT_EQ(helpViewer(t.s), kHelpLeft);
  EXPECT_TRUE(t.con.shots.empty());
  EXPECT_EQ(t.s.screen.con.cell(2, 58).ch, ' ');
}

TEST(HelpViewer, CorruptFilesNeverCrashTheViewer) {
  std::string good = testing::compileHelp(testing::topicsSource(5, threeLines));
  help::HelpFile g(good);
  std::vector<std::string> files = {std::string(60, '\0'), good.substr(0, 61), good.substr(0, good.size() / 2)};
  std::string countTooBig = good;
  countTooBig[6] = static_cast<char>(0xFF);
  countTooBig[7] = static_cast<char>(0x7F);
  files.push_back(countTooBig);
  std::string descending = good;
  size_t entry = static_cast<size_t>(g.h2() - 1) * help::kRecordSize + 2;
  descending[entry] = 1;
  descending[entry + 1] = 0;
  files.push_back(descending);
  for (const auto& bytes : files) {
    HelpSession t("s\n<End>\n<Esc>\n<End>\ns\n<PgDn>\n<Esc>\nq\n", bytes);
    EXPECT_EQ(helpViewer(t.s), kHelpLeft);
  }
}

}  // namespace
}  // namespace velor
