/*
 * Runs the input modes through whole sessions and checks what the user would have seen. Most tests
 * give a ScriptedSession a keyboard script, with one key or typed line per record, and a command
 * file text. The session loop then consumes both, and the console stores an InputShot at each
 * request for input. The assertions compare those shots, the control record, the matrix directory
 * and the print file. Flags such as stepByStep are set before run(), because run() starts reading
 * at once. A script that runs dry inside a menu ends the loop through EndOfInput, which loop()
 * turns into endedInside.
 */
#include "core/input_modes.h"

#include <gtest/gtest.h>

#include "core/handlers.h"
#include "core/modes_test_support.h"
#include "core/reader.h"
#include "core/test_harness.h"

namespace velor {
namespace {

using testing::InputShot;
using testing::ScriptedSession;
using testing::TestSession;

std::string numbered(const std::string& prefix, int from, int to, const std::string& suffix = "") {
  std::string text;
  for (int k = from; k <= to; ++k) text += prefix + std::to_string(k) + suffix + "\n";
  return text;
}

// The key reads (not line reads) whose menu bar starts with the text.
std::vector<InputShot> keyShotsOf(const ScriptedSession& t, const std::string& menuStart) {
  std::vector<InputShot> r;
  // Typed lines are left out because a menu bar can still be on the screen while a line is asked
  // for, and that request would count as a second offer or pause.
  for (const auto& shot : t.con.shots)
    if (!shot.line && shot.menuBar().compare(0, menuStart.size(), menuStart) == 0) r.push_back(shot);
  return r;
}

// Reduces the shots to the file line counter at each request, so one vector comparison checks both
// the number of pauses and where they fell.
std::vector<int> fileLinesOf(const std::vector<InputShot>& shots) {
  std::vector<int> r;
  for (const auto& shot : shots) r.push_back(shot.fileLines);
  return r;
}

// The leading blanks belong to the text, as keyShotsOf compares from column 1. This one is 19
// characters long, which is why row 1 is cut to 19 below.
const std::string kStepMenu = "  [stepbystep_mode]";
const std::string kAutopauseMenu = "  [autopause]";

TEST(ModeCommands, SetTheInputAndTheMenuBar) {
  struct Case {
    const char* command;
    int unit;
    bool step;
    int menuLine;
  } cases[] = {
      {"stepbystep\n", kCommandUnit, true, menu::kStepByStep},
      {"fileinput\n", kCommandUnit, false, menu::kTitle},
      {"interactive\n", kKeyboard, false, menu::kTitle},
      {"interactiveness\n", kKeyboard, false, menu::kTitle},  // cut to 10 characters
  };
  for (const auto& c : cases) {
    TestSession t;
    t.s.screen.setTitleLine("   the title line");
    // Starting from the other step-by-step setting (Enter accepts the line).
    t.s.ctl.stepByStep = !c.step;
    t.keys("\n");
    t.one(c.command);
    EXPECT_EQ(t.s.ctl.inputUnit, c.unit) << c.command;
    EXPECT_EQ(t.s.ctl.stepByStep, c.step) << c.command;
    // Columns are counted from 1 in cols() and from 0 in substr(), so both sides cover the same 79
    // characters.
    EXPECT_EQ(t.s.screen.con.rowText(1).substr(0, 79), std::string(t.s.screen.menus[c.menuLine].text.cols(1, 79)))
        << c.command;
  }
}

TEST(ModeCommands, FileInputWithoutACommandFileStaysAtTheKeyboard) {
  for (int variant : {1, 2}) {
    TestSession t;
    // cmdMode is called directly, so the variant that dispatch would have taken from the command
    // table is set by hand.
    t.s.ctl.cmdVariant = variant;
    cmdMode(t.s);
    EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
    EXPECT_FALSE(t.s.ctl.stepByStep);
    EXPECT_NE(t.printFile().find(kNoCommandFile), std::string::npos);
    EXPECT_NE(t.transcript().find(kNoCommandFile), std::string::npos);
  }
}

TEST(ModeMenu, KeysChooseTheMode) {
  struct Case {
    const char* keys;
    int unit;
    bool step;
    size_t reads;
  } cases[] = {
      {"a\n", kKeyboard, false, 1},    {"F\n", kCommandUnit, false, 1}, {"s\n", kCommandUnit, true, 1},
      {"\n", kKeyboard, false, 1},     {" \n", kKeyboard, false, 1},    {"x\nS\n", kCommandUnit, true, 2},
      {"h\nf\n", kCommandUnit, false, 2},  // no help file: the viewer returns at once, the menu again
  };
  for (const auto& c : cases) {
    ScriptedSession t(c.keys);
    // The file is opened so that F and S have something to switch to. The keyboard is the starting
    // point, so a case that ends with kCommandUnit proves a change.
    t.open("type x\n");
    t.s.ctl.inputUnit = kKeyboard;
    t.s.ctl.cmdVariant = 0;
    cmdMode(t.s);
    EXPECT_EQ(t.s.ctl.inputUnit, c.unit) << c.keys;
    EXPECT_EQ(t.s.ctl.stepByStep, c.step) << c.keys;
    // A key that is no choice costs one more read: "x\nS\n" is asked twice. The check must stop
    // the test on failure because shots[0] is used below.
    ASSERT_EQ(t.con.shots.size(), c.reads) << c.keys;
    for (const auto& shot : t.con.shots) EXPECT_EQ(shot.menuBar().substr(0, 14), "   [mode_menu]");
    // The mode menu's highlights: the letters A, F, S, H and ENTER.
    const auto& g = t.con.shots[0].grid;
    // The grid counts from 0, so this is row 1, column 23; the cell to its left must keep the
    // normal colour.
    EXPECT_EQ(g[0][22].fg, 15);
    EXPECT_EQ(g[0][21].fg, 7);
    EXPECT_EQ(t.s.screen.con.rowText(1).substr(0, 19), c.step ? kStepMenu : std::string(19, ' '));
  }
}

TEST(ModeMenu, PostponesAnArmedAutopause) {
  ScriptedSession t("\n");
  t.s.ctl.autopauseArmed = true;
  t.s.ctl.autopauseCounter = 40;
  t.s.ctl.autopauseThreshold = 41;
  modeMenu(t.s);
  // With half at 12 the threshold moves from 41 to 40 + 12 - 1 = 51, so the pause that was one
  // line away is put off by most of half a window.
  EXPECT_EQ(t.s.ctl.autopauseThreshold, 40 + t.s.screen.half - 1);
}

TEST(StepByStep, InsertOnLineSevenReplaysLineSeven) {
  // Six Enters accept M1 to M6, "i" and the typed line insert T, and two more Enters accept M7,
  // offered a second time, and M8. That makes 6 + 1 + 2 = 9 offers.
  ScriptedSession t("\n\n\n\n\n\ni\nrearrange T (1,1)\n\n\n");
  t.s.ctl.stepByStep = true;
  t.run(numbered("rearrange M", 1, 8, " (1,1)"));
  EXPECT_EQ(t.matrices(), "M1,M2,M3,M4,M5,M6,T,M7,M8");
  EXPECT_EQ(t.s.lib.dir[7].lineStamp, 6);  // T ran before line 7 was read again
  EXPECT_EQ(t.s.lib.dir[8].lineStamp, 7);
  auto offers = keyShotsOf(t, kStepMenu);
  ASSERT_EQ(offers.size(), 9u);
  const InputShot& insert = offers[6];
  EXPECT_EQ(insert.row(2).substr(0, 25), "Next: rearrange M7 (1,1) ");
  EXPECT_EQ(insert.grid[1][0].fg, 15);  // bright white
  EXPECT_EQ(insert.grid[1][6].fg, 15);
  EXPECT_EQ(insert.fileLines, 7);
  // The typed line is read with the file stepped back one record.
  const InputShot* typed = nullptr;
  // The first line read is the typed one. The search stops there because the keyboard is asked for
  // lines again once the command file has ended.
  for (const auto& shot : t.con.shots)
    if (shot.line) {
      typed = &shot;
      break;
    }
  ASSERT_NE(typed, nullptr);
  // The counter read 7 while M7 was offered. Stepping back before the typed line is read makes
  // both values 6, so the next file read delivers M7 again and counts it as 7.
  EXPECT_EQ(typed->fileLines, 6);
  EXPECT_EQ(typed->filePos, 6);
  EXPECT_EQ(offers[7].row(2).substr(0, 24), "Next: rearrange M7 (1,1)");
  std::string p = t.printFile();
  EXPECT_LT(p.find(" rearrange M6"), p.find(" rearrange T"));
  EXPECT_LT(p.find(" rearrange T"), p.find(" rearrange M7"));
}

TEST(StepByStep, ReplaceSkipAndComments) {
  // In order: "r" with its new line replaces A, "s" skips B, and the two Enters accept C and D.
  // The comment between them uses up no key.
  ScriptedSession t("r\nrearrange R (1,1)\ns\n\n\n");
  t.s.ctl.stepByStep = true;
  t.run("rearrange A (1,1)\nrearrange B (1,1)\nrearrange C (1,1)\n* note\nrearrange D (1,1)\n");
  EXPECT_EQ(t.matrices(), "R,C,D");
  auto offers = keyShotsOf(t, kStepMenu);
  ASSERT_EQ(offers.size(), 4u);  // the comment line is not offered
  EXPECT_EQ(offers[1].row(2).substr(0, 23), "Next: rearrange B (1,1)");
  EXPECT_EQ(offers[2].row(2).substr(0, 23), "Next: rearrange C (1,1)");
  EXPECT_EQ(offers[2].fileLines, 3);  // the skipped line is counted
  EXPECT_EQ(offers[3].row(2).substr(0, 23), "Next: rearrange D (1,1)");
  std::string p = t.printFile();
  EXPECT_EQ(p.find("rearrange A"), std::string::npos);  // replaced
  EXPECT_EQ(p.find("rearrange B"), std::string::npos);  // skipped: not logged
  EXPECT_NE(p.find(" rearrange R (1,1)\n"), std::string::npos);
  EXPECT_NE(p.find(" * note\n"), std::string::npos);
  EXPECT_NE(p.find(" rearrange D (1,1)\n"), std::string::npos);
  EXPECT_EQ(t.s.ctl.fileLines, 5);
}

// Skipping or replacing a command that goes on in continuation lines drops
// those lines too: they are not a command of their own.
TEST(StepByStep, SkipAndReplaceDropTheContinuationLines) {
  const std::string file =
      "rearrange A (1,1)\n"
      "transpose A &\n"
      " B & ! more\n"
      " C\n"
      "rearrange D (1,1)\n"
      "transpose A &\n"
      " E\n"
      "rearrange F (1,1)\n"
      "transpose A G\n";
  ScriptedSession t("\ns\n\nr\nrearrange R (1,1)\n\n\n");
  t.s.ctl.stepByStep = true;
  // Zero error menus shows that no dropped continuation line, such as " C", came back to be read
  // as a command.
  EXPECT_EQ(t.run(file), 0);
  EXPECT_EQ(t.matrices(), "A,D,R,F,G");
  auto offers = keyShotsOf(t, kStepMenu);
  ASSERT_EQ(offers.size(), 6u);
  EXPECT_EQ(offers[2].row(2).substr(0, 23), "Next: rearrange D (1,1)");
  EXPECT_EQ(offers[2].fileLines, 5);  // the dropped lines are counted
  EXPECT_EQ(offers[4].row(2).substr(0, 23), "Next: rearrange F (1,1)");
  EXPECT_EQ(offers[4].fileLines, 8);
  std::string p = t.printFile();
  EXPECT_EQ(p.find(" B &"), std::string::npos);  // skipped: not logged
  EXPECT_EQ(p.find(" E\n"), std::string::npos);
  EXPECT_EQ(t.s.ctl.fileLines, 9);
}

TEST(StepByStep, ModeChangeRunsTheOfferedLineThenTheKeyboard) {
  // "m" opens the mode menu from the offer and "a" picks the keyboard. A still runs because it had
  // already been read; B stays unread in the file. The script then ends at the command level,
  // which counts as "stop", so endedInside stays false.
  ScriptedSession t("m\na\n");
  t.s.ctl.stepByStep = true;
  t.run("rearrange A (1,1)\nrearrange B (1,1)\n");
  EXPECT_EQ(t.matrices(), "A");
  EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
  EXPECT_FALSE(t.s.ctl.stepByStep);
  EXPECT_FALSE(t.endedInside);
}

TEST(StepByStep, OtherKeysOfferTheLineAgain) {
  ScriptedSession t("x\nh\n\n");
  t.s.ctl.stepByStep = true;
  t.run("rearrange A (1,1)\n");
  EXPECT_EQ(t.matrices(), "A");
  EXPECT_EQ(keyShotsOf(t, kStepMenu).size(), 3u);
}

TEST(Autopause, IncrementFivePausesAfterFiveLines) {
  ScriptedSession t("\n\n\no\n");
  t.run(numbered("type L", 1, 30) + "autopause 5\n" + numbered("type P", 1, 20));
  auto pauses = keyShotsOf(t, kAutopauseMenu);
  EXPECT_EQ(fileLinesOf(pauses), (std::vector<int>{31, 36, 41, 46}));
  ASSERT_FALSE(pauses.empty());
  EXPECT_EQ(pauses[0].menuBar().substr(33, 3), "  5");
  // The pause comes before the next line is read: the window's last row
  // shows the fifth line after the previous pause.
  EXPECT_EQ(pauses[1].row(25).substr(0, 7), "type P5");
  EXPECT_FALSE(t.s.ctl.autopauseArmed);  // O switched it off
  EXPECT_NE(t.printFile().find(" type P20\n"), std::string::npos);
}

TEST(Autopause, WhileTheWindowFillsThePauseComesWhenItIsFull) {
  ScriptedSession t("\n\n\n");
  t.run("autopause 4\n" + numbered("type L", 2, 40));
  auto pauses = keyShotsOf(t, kAutopauseMenu);
  // A shot is taken before the key is read, so a pause that finds the script already dry is
  // recorded too. Hence at least three, not exactly three.
  ASSERT_GE(pauses.size(), 3u);
  EXPECT_EQ(pauses[0].fileLines, 1);
  // The first Enter waits for the full window, 24 lines in rows 2 to 25, instead of 1 + 4 = 5.
  // From then on the increment counts: 24 + 4 = 28.
  EXPECT_EQ(pauses[1].fileLines, 24);
  EXPECT_EQ(pauses[1].row(25).substr(0, 8), "type L24");
  EXPECT_EQ(pauses[2].fileLines, 28);
}

TEST(Autopause, ArmedAtStartUpThePauseComesWhenTheWindowIsFull) {
  ScriptedSession t("\n\no\n");
  t.open(numbered("type L", 1, 40));
  // run() is not used here because the check has to fall between opening the file and starting the
  // loop; open() leaves the input unit alone.
  t.s.ctl.inputUnit = kCommandUnit;
  autopauseCheck(t.s);  // as start-up does: not armed yet, so it arms and asks
  EXPECT_TRUE(t.s.ctl.autopauseArmed);
  t.loop();
  auto pauses = keyShotsOf(t, kAutopauseMenu);
  EXPECT_EQ(fileLinesOf(pauses), (std::vector<int>{0, 24, 36}));
  ASSERT_EQ(pauses.size(), 3u);
  EXPECT_EQ(pauses[1].row(25).substr(0, 8), "type L24");
  EXPECT_EQ(pauses[0].menuBar().substr(33, 3), " 12");
}

TEST(Autopause, NewIncrementOffAndModeChoices) {
  {
    ScriptedSession t("i\n3\n\no\n");
    t.run(numbered("type L", 1, 30) + "autopause 5\n" + numbered("type P", 1, 20));
    auto pauses = keyShotsOf(t, kAutopauseMenu);
    // The typed 3 takes effect at the same pause, so the next ones come at 31 + 3 = 34 and 37.
    // Typing the number is a line read and adds no pause to the list.
    EXPECT_EQ(fileLinesOf(pauses), (std::vector<int>{31, 34, 37}));
    ASSERT_EQ(pauses.size(), 3u);
    EXPECT_EQ(pauses[1].menuBar().substr(33, 3), "  3");
    EXPECT_EQ(t.s.ctl.autopauseIncrement, 3);
  }
  {
    // An increment that is not a number 1 .. 999 keeps the old one.
    ScriptedSession t("i\nabc\n\no\n");
    t.run(numbered("type L", 1, 30) + "autopause 5\n" + numbered("type P", 1, 20));
    EXPECT_EQ(fileLinesOf(keyShotsOf(t, kAutopauseMenu)), (std::vector<int>{31, 36, 41}));
  }
  {
    // M, then interactive: autopause goes off and the keyboard takes over.
    ScriptedSession t("m\na\n");
    t.run("autopause 5\ntype next\n");
    EXPECT_FALSE(t.s.ctl.autopauseArmed);
    EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
    EXPECT_EQ(t.printFile().find("type next"), std::string::npos);
    EXPECT_EQ(t.s.screen.con.rowText(1).substr(0, 19), std::string(19, ' '));  // title line
  }
}

TEST(Autopause, CommandOptions) {
  struct Case {
    const char* line;
    bool armed;
    int increment;
    int threshold;
    size_t keyReads;
  } cases[] = {
      {"autopause/f\n", false, 12, 0, 0},
      {"autopause/F 7\n", false, 7, 0, 0},
      {"autopause/n 7\n", true, 7, 7, 0},
      {"autopause 10\n", true, 10, 23, 1},  // the menu at once; Enter: pause when the window is full
      {"autopause\n", true, 12, 23, 1},
  };
  for (const auto& c : cases) {
    ScriptedSession t("\n");
    t.open(c.line);
    t.s.ctl.inputUnit = kCommandUnit;
    t.s.ctl.autopauseArmed = true;
    // Reading and dispatching one command by hand lets the threshold be checked before a further
    // line can move it. Autopause starts armed so that /f has something to switch off.
    t.s.ctl.autopauseThreshold = 100;  // no pause before the line is read
    readCommand(t.s);
    dispatch(t.s);
    EXPECT_EQ(t.s.ctl.autopauseArmed, c.armed) << c.line;
    EXPECT_EQ(t.s.ctl.autopauseIncrement, c.increment) << c.line;
    EXPECT_EQ(t.s.ctl.autopauseThreshold, c.threshold) << c.line;
    EXPECT_EQ(t.con.shots.size(), c.keyReads) << c.line;
  }
  ScriptedSession t("\n");
  t.open("autopause 0\n");
  t.s.ctl.inputUnit = kCommandUnit;
  readCommand(t.s);
  dispatch(t.s);
  // A rejected 0 leaves the increment at its start value, half the screen.
  EXPECT_EQ(t.s.ctl.autopauseIncrement, 12);
  EXPECT_NE(t.printFile().find(" Autopause increment must be 1 .. 999;  12 lines are used."), std::string::npos);
}

TEST(Autopause, StepByStepAndKeyboardInputDoNotPause) {
  ScriptedSession t("\n\n\n");
  t.s.ctl.autopauseArmed = true;
  t.s.ctl.stepByStep = true;
  t.run("type a\ntype b\n");
  EXPECT_TRUE(keyShotsOf(t, kAutopauseMenu).empty());
  // Two Enters answer the two offers; the third is left for the keyboard after the file ends, so
  // autopause is armed there as well.
  EXPECT_EQ(keyShotsOf(t, kStepMenu).size(), 2u);
}

TEST(InputModes, EndOfKeyboardInputInsideAMenuEndsCleanly) {
  {
    ScriptedSession t("");
    t.s.ctl.stepByStep = true;
    t.run("rearrange A (1,1)\n");
    EXPECT_TRUE(t.endedInside);
    EXPECT_EQ(t.matrices(), "");
    // The line was read in order to be offered, so the position is 1 although nothing ran. With
    // Insert below, the file has already stepped back when the input ends, which gives 0.
    EXPECT_EQ(t.s.files.command.pos(), 1);
  }
  {
    // Insert, and the input ends before the line is typed: the file line
    // is still the next one.
    ScriptedSession t("i\n");
    t.s.ctl.stepByStep = true;
    t.run("rearrange A (1,1)\n");
    EXPECT_TRUE(t.endedInside);
    EXPECT_EQ(t.s.files.command.pos(), 0);
    EXPECT_EQ(t.s.ctl.fileLines, 0);
  }
  for (const char* file : {"mode\n", "autopause 5\n", "autopause\n"}) {
    ScriptedSession t("");
    t.run(std::string("type before\n") + file);
    EXPECT_TRUE(t.endedInside) << file;
    // The line before the menu must have reached the print file even though the run broke off
    // inside the menu.
    EXPECT_NE(t.printFile().find(" type before\n"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace velor
