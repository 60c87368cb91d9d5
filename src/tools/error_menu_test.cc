#include "tools/error_menu.h"

#include <gtest/gtest.h>

#include "tools/help_file.h"
#include "tools/help_test_support.h"

namespace velor {
namespace {

using testing::HelpSession;
using testing::SnapshotConsole;

// Topics, then messages: code 24 (2 lines, related to topic 2), 25 (1 line),
// 40 .. 42 (6 lines each), 303 (1 line).
std::string menuHelp() {
  std::string text = "@topic Language\nx\n@topic Words\ny\n@topic Sizes\nz\n";
  text += "@message 24\n@see Words, Sizes\nUnknown command word.\nSpell it in full.\n";
  text += "@message 25\n@see Sizes\nA ( has no ).\n";
  for (int c = 40; c <= 42; ++c) {
    text += "@message " + std::to_string(c) + "\n@see Language\n";
    for (int i = 1; i <= 6; ++i) text += "code " + std::to_string(c) + " line " + std::to_string(i) + "\n";
  }
  text += "@message 303\n@see Language\nthe last code\n";
  return testing::compileHelp(text);
}

void queue(Session& s, std::initializer_list<int> codes) {
  for (int c : codes) raiseError(s, static_cast<err::Code>(c));
}

std::string at(const SnapshotConsole::Grid& g, int row, int col, int len) {
  return SnapshotConsole::rowOf(g, row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(len));
}
uint8_t chAt(const SnapshotConsole::Grid& g, int row, int col) { return g[row - 1][col - 1].ch; }

TEST(ErrorMenu, MessageBoxMenuBellAndPrintFile) {
  HelpSession t("q\n", menuHelp());
  t.s.ctl.inputUnit = kCommandUnit;
  queue(t.s, {24, 25});
  EXPECT_EQ(errorMenu(t.s), 1);
  ASSERT_EQ(t.con.shots.size(), 1u);
  const auto& g = t.con.shots[0];
  EXPECT_EQ(SnapshotConsole::rowOf(g, 1).substr(0, 28), "  [error menu]   Error_list ");
  EXPECT_EQ(t.con.bells(), 1);
  // The box: 54 columns from column 27, heading in the top edge.
  EXPECT_EQ(chAt(g, 2, 27), 218);
  EXPECT_EQ(chAt(g, 2, 80), 191);
  EXPECT_EQ(chAt(g, 2, 42), 196);
  EXPECT_EQ(at(g, 2, 43, 22), " << Error Messages >> ");
  EXPECT_EQ(chAt(g, 2, 65), 196);
  // Message 24: two lines, then a separator; message 25 and the bottom edge.
  EXPECT_EQ(chAt(g, 3, 27), 179);
  EXPECT_EQ(at(g, 3, 29, 21), "Unknown command word.");
  EXPECT_EQ(chAt(g, 3, 80), 179);
  EXPECT_EQ(at(g, 4, 29, 17), "Spell it in full.");
  EXPECT_EQ(chAt(g, 5, 27), 195);
  EXPECT_EQ(chAt(g, 5, 50), 196);
  EXPECT_EQ(chAt(g, 5, 80), 180);
  EXPECT_EQ(at(g, 6, 29, 13), "A ( has no ).");
  EXPECT_EQ(chAt(g, 7, 27), 192);
  EXPECT_EQ(chAt(g, 7, 80), 217);
  EXPECT_EQ(chAt(g, 8, 27), ' ');
  EXPECT_EQ(chAt(g, 3, 26), ' ');
  // Afterwards: queue empty, keyboard input, title line, window redrawn.
  EXPECT_EQ(t.s.ctl.nErrors, 0);
  EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
  EXPECT_EQ(t.s.screen.con.cell(2, 27).ch, ' ');
  EXPECT_EQ(t.printFile(),
            "     ----------------------------- << Error Messages >>\n"
            "     Unknown command word.\n"
            "     Spell it in full.\n"
            "     A ( has no ).\n");
}

TEST(ErrorMenu, TheListKeepsTheLastMessagesThatFit) {
  HelpSession t("e\nq\n", menuHelp());
  queue(t.s, {40, 41, 42, 303});
  errorMenu(t.s);
  const auto& g = t.con.shots[0];
  // 6 + 6 lines fit; the third message starts the list again and the last
  // code's message follows it.
  EXPECT_EQ(at(g, 3, 29, 15), "code 42 line 1 ");
  EXPECT_EQ(at(g, 8, 29, 15), "code 42 line 6 ");
  EXPECT_EQ(chAt(g, 9, 27), 195);
  EXPECT_EQ(at(g, 10, 29, 13), "the last code");
  EXPECT_EQ(chAt(g, 11, 27), 192);
  // The rows the longer box of the first two messages held show the command
  // window again, not the stale lines of that box.
  for (int row = 12; row <= 16; ++row) EXPECT_EQ(at(g, row, 27, 54), std::string(54, ' ')) << row;
  // E draws the same box again.
  EXPECT_EQ(SnapshotConsole::rowOf(t.con.shots[1], 10), SnapshotConsole::rowOf(g, 10));
  // Every line of every message is on the print file.
  std::string prt = t.printFile();
  EXPECT_NE(prt.find("     code 40 line 1\n"), std::string::npos);
  EXPECT_NE(prt.find("     code 41 line 6\n     code 42 line 1\n"), std::string::npos);
}

TEST(ErrorMenu, CodesWithoutAMessageShowTheBareCode) {
  HelpSession t("q\n", menuHelp());
  queue(t.s, {26, 999, -5});
  errorMenu(t.s);
  const auto& g = t.con.shots[0];
  EXPECT_EQ(at(g, 3, 29, 48), " Error_Code =   26 - no message in the help file");
  EXPECT_EQ(at(g, 5, 29, 18), " Error_Code =  999");
  EXPECT_EQ(at(g, 7, 29, 18), " Error_Code =   -5");
  EXPECT_NE(t.printFile().find("      Error_Code =  999 - no message in the help file\n"), std::string::npos);
}

TEST(ErrorMenu, HelpChoiceShowsTheBoxBesideTheMarkedTopics) {
  HelpSession t("h\n<Esc>\nq\n", menuHelp());
  queue(t.s, {25});
  errorMenu(t.s);
  ASSERT_EQ(t.con.shots.size(), 3u);
  const auto& g = t.con.shots[1];  // inside the viewer
  EXPECT_EQ(chAt(g, 2, 4), 218);
  EXPECT_EQ(chAt(g, 2, 57), 191);
  EXPECT_EQ(at(g, 3, 6, 13), "A ( has no ).");
  EXPECT_EQ(chAt(g, 2, 58), 218);
  EXPECT_EQ(SnapshotConsole::rowOf(g, 1).substr(0, 11), "[help_menu]");
  // Topic 3 (Sizes) is related to error 25; topics 1 and 2 are not.
  EXPECT_EQ(chAt(g, 5, 79), 220);
  EXPECT_EQ(chAt(g, 3, 79), ' ');
  EXPECT_EQ(chAt(g, 4, 79), ' ');
  // Back in the menu: the box at column 27 again, menu line 4.
  const auto& back = t.con.shots[2];
  EXPECT_EQ(chAt(back, 2, 27), 218);
  EXPECT_EQ(chAt(back, 2, 4), ' ');
  EXPECT_EQ(SnapshotConsole::rowOf(back, 1).substr(0, 14), "  [error menu]");
}

TEST(ErrorMenu, TheBoxLeavesNothingBehindWhenItMoves) {
  // Two six-line messages make a box of rows 2 .. 16, taller than the topic
  // list of the help viewer (rows 2 .. 15).
  HelpSession t("h\n<Esc>\nq\n", menuHelp());
  queue(t.s, {40, 41});
  errorMenu(t.s);
  ASSERT_EQ(t.con.shots.size(), 3u);
  EXPECT_EQ(chAt(t.con.shots[0], 16, 80), 217);
  const auto& beside = t.con.shots[1];
  EXPECT_EQ(chAt(beside, 16, 4), 192);
  EXPECT_EQ(at(beside, 16, 58, 23), std::string(23, ' '));
  const auto& back = t.con.shots[2];
  EXPECT_EQ(chAt(back, 16, 27), 192);
  EXPECT_EQ(at(back, 3, 4, 23), std::string(23, ' '));
  EXPECT_EQ(at(back, 16, 4, 23), std::string(23, ' '));
}

TEST(ErrorMenu, OtherChoicesReturnToTheMenu) {
  // D opens DOS operations (E leaves them), I finds no command file open,
  // O reviews the print file (q leaves it).
  HelpSession t("c\nd\ne\ni\no\nq\nx\nQ\n", menuHelp());
  queue(t.s, {24});
  errorMenu(t.s);
  // One key read per choice; the menu bar shows menu line 4 each time it is
  // back, and the tools' own menus in between.
  ASSERT_EQ(t.con.shots.size(), 8u);
  for (size_t k : {0u, 1u, 3u, 4u, 6u, 7u})
    EXPECT_EQ(SnapshotConsole::rowOf(t.con.shots[k], 1).substr(0, 14), "  [error menu]") << k;
  EXPECT_EQ(SnapshotConsole::rowOf(t.con.shots[2], 1).substr(0, 19), "   [DosOperations] ");
  EXPECT_EQ(SnapshotConsole::rowOf(t.con.shots[5], 1).substr(0, 6), "review");
  EXPECT_EQ(t.s.ctl.nErrors, 0);
}

TEST(ErrorMenu, WithoutAHelpFileTheCodesAreListed) {
  HelpSession t("", "");
  queue(t.s, {24, 25, 1, 2, 3, 4, 5});
  EXPECT_EQ(errorMenu(t.s), 1);
  EXPECT_TRUE(t.con.shots.empty());
  EXPECT_EQ(t.printFile(),
            "  No VELOR.HLP file. Error_Code =   24   25    1    2    3    4\n"
            "                                     5\n");
  EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
  EXPECT_EQ(t.s.ctl.nErrors, 0);
}

TEST(ErrorMenu, EndOfInputInsideTheMenuStillEmptiesTheQueue) {
  HelpSession t("", menuHelp());
  queue(t.s, {24});
  EXPECT_THROW(errorMenu(t.s), EndOfInput);
  EXPECT_EQ(t.s.ctl.nErrors, 0);
  EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
}

TEST(ErrorMenu, CorruptHelpFilesNeverCrashTheMenu) {
  std::string good = menuHelp();
  help::HelpFile g(good);
  std::vector<std::string> files = {std::string(60, '\0'), good.substr(0, good.size() - 100),
                                    good.substr(0, static_cast<size_t>(g.h3()) * 60)};
  std::string wild = good;
  for (size_t i = static_cast<size_t>(g.h3() - 1) * 60; i < static_cast<size_t>(g.h3() + 10) * 60; ++i)
    wild[i] = static_cast<char>(i * 37);
  files.push_back(wild);
  for (const auto& bytes : files) {
    HelpSession t("h\ns\n<Esc>\n<Esc>\nq\n", bytes);
    queue(t.s, {24, 25, 40, 303, 0});
    EXPECT_EQ(errorMenu(t.s), 1);
    EXPECT_EQ(t.s.ctl.nErrors, 0);
  }
}

}  // namespace
}  // namespace velor

#include "core/test_harness.h"

namespace velor {
namespace {

// Through the real main loop: a failing file line opens the menu with the
// help file's message, then input continues at the keyboard; "fileinput"
// goes on with the file's next line.  "help" reaches the viewer.
TEST(ErrorMenuInTheLoop, FailingFileLineThenKeyboardThenFileAgain) {
  velor::testing::TestSession t;
  std::ofstream(t.path("v.hlp"), std::ios::binary) << menuHelp();
  t.s.files.help = std::fopen(t.path("v.hlp").c_str(), "rb");
  t.s.ctl.helpPresent = true;
  t.keys("q\nhelp\n<Esc>\nfileinput\n");
  EXPECT_EQ(t.run("errorcheck 24\nbeep\n"), 1);
  std::string prt = t.printFile();
  size_t menu = prt.find("     Unknown command word.\n     Spell it in full.\n");
  size_t help = prt.find(" help\n");
  size_t beep = prt.find(" beep\n");
  ASSERT_NE(menu, std::string::npos) << prt;
  ASSERT_NE(help, std::string::npos) << prt;
  ASSERT_NE(beep, std::string::npos) << prt;
  EXPECT_LT(menu, help);
  EXPECT_LT(help, beep);
  EXPECT_EQ(t.s.ctl.nErrors, 0);
}

}  // namespace
}  // namespace velor

namespace velor {
namespace {

// C lists the matrices of the library (the census).
TEST(ErrorMenuInTheLoop, CensusChoiceListsTheMatrices) {
  velor::testing::TestSession t;
  std::ofstream(t.path("v.hlp"), std::ios::binary) << menuHelp();
  t.s.files.help = std::fopen(t.path("v.hlp").c_str(), "rb");
  t.s.ctl.helpPresent = true;
  t.keys("c\nq\n");
  EXPECT_EQ(t.run("define Kab (3,12)\nerrorcheck 24\n"), 1);
  EXPECT_NE(t.printFile().find("Kab(3,12)"), std::string::npos) << t.printFile();
}

TEST(ErrorMenu, TheBoxFitsA24RowScreenWithTheNewestMessages) {
  // Eight two-line messages need 25 rows with their separators and edges;
  // on 24 rows (23 below the menu bar) the box shows the newest seven and
  // closes on row 23.
  HelpSession t("q\n", menuHelp(), 24);
  for (int k = 0; k < 8; ++k) raiseError(t.s, err::kUnknownCommand);
  errorMenu(t.s);
  ASSERT_EQ(t.con.shots.size(), 1u);
  const auto& g = t.con.shots[0];
  EXPECT_EQ(chAt(g, 2, 27), 218);
  EXPECT_EQ(at(g, 3, 29, 21), "Unknown command word.");
  EXPECT_EQ(chAt(g, 20, 27), 195);
  EXPECT_EQ(at(g, 21, 29, 21), "Unknown command word.");
  EXPECT_EQ(at(g, 22, 29, 17), "Spell it in full.");
  EXPECT_EQ(chAt(g, 23, 27), 192);
  EXPECT_EQ(chAt(g, 23, 80), 217);
  EXPECT_EQ(chAt(g, 24, 27), ' ');
}

}  // namespace
}  // namespace velor
