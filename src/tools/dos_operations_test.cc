/*
 * Drives the DOS operations menu from scripted keystrokes and checks what reached the shell and
 * what the screen showed. Each ScriptedSession gets its keys up front, and run executes the
 * command line that opens the menu. The console keeps a shot of the screen for its input reads, so
 * the tests look at the display as it stood when a key or a line was awaited. The fake shell
 * records its command strings for comparison.
 */
#include "tools/dos_operations.h"

#include <gtest/gtest.h>

#include "core/modes_test_support.h"

namespace velor {
namespace {

using testing::InputShot;
using testing::ScriptedSession;

const std::string kDosMenu = "   [DosOperations]";

// Counts key reads, not line reads, made while the DOS menu bar was up, which shows how often the
// menu came round.
size_t dosMenuReads(const ScriptedSession& t) {
  size_t n = 0;
  for (const auto& shot : t.con.shots)
    if (!shot.line && shot.menuBar().compare(0, kDosMenu.size(), kDosMenu) == 0) ++n;
  return n;
}

// The pointer refers into the session's own shots, so it is good only while that session lives.
const InputShot* firstLineRead(const ScriptedSession& t) {
  for (const auto& shot : t.con.shots)
    if (shot.line) return &shot;
  return nullptr;
}

TEST(DosOperations, OneCommandGoesToTheShellAsTyped) {
  ScriptedSession t("d\n  ls -l  *.dat\ne\n");
  t.run("dosoperations\n");
  // The leading and double blanks must survive: trimming serves only to test for a blank reply or
  // a shell name, and the untrimmed reply is what runs.
  EXPECT_EQ(t.shell.commands, (std::vector<std::string>{"  ls -l  *.dat"}));
  EXPECT_EQ(dosMenuReads(t), 2u);
  const InputShot* reply = firstLineRead(t);
  ASSERT_NE(reply, nullptr);
  // Window row 2 appears as screen row 3, because the command window starts below the menu bar.
  // The same offset of one applies to the other shots.
  EXPECT_EQ(reply->row(3).substr(0, 25), "enter single DOS command ");
  EXPECT_EQ(reply->row(4).substr(0, 65), "Pause - Please enter a blank line (to continue) or a DOS command.");
  // Leaving restores the command window, which goes on below the command.
  EXPECT_EQ(t.s.screen.con.rowText(2).substr(0, 13), "dosoperations");
  EXPECT_EQ(t.s.screen.con.rowText(3).substr(0, 11), "End-of-File");
  EXPECT_EQ(t.s.screen.con.rowText(5).substr(0, 5), std::string(5, ' '));
  EXPECT_FALSE(t.endedInside);
}

TEST(DosOperations, BlankReplyRunsNothing) {
  ScriptedSession t("d\n   \ne\n");
  t.run("dosoperati\n");
  EXPECT_TRUE(t.shell.commands.empty());
  EXPECT_EQ(dosMenuReads(t), 2u);
}

// Replies that name the shell, by path, by base name or as COMMAND in either case, reach it as an
// empty string, which asks for an interactive shell. Other text passes through unchanged.
TEST(DosOperations, DosControlTextAndTheInteractiveShell) {
  struct Case {
    const char* reply;
    const char* run;
  } cases[] = {{"sh", ""}, {"/bin/sh", ""}, {"COMMAND", ""}, {"command.com", ""}, {"echo hi", "echo hi"}};
  for (const auto& c : cases) {
    ScriptedSession t(std::string("c\n") + c.reply + "\ne\n");
    t.run("dosoperations\n");
    EXPECT_EQ(t.shell.commands, (std::vector<std::string>{c.run})) << c.reply;
    const InputShot* reply = firstLineRead(t);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->row(3).substr(0, 79),
              "A sequence of DOS operations may be performed by typing COMMAND @ VELOR prompt.");
    EXPECT_EQ(reply->row(4).substr(0, 77),
              "If COMMAND.COM is not within your DOS search path, the full path description ");
    EXPECT_EQ(reply->row(5).substr(0, 79),
              "must be used [for example, \"C:\\DOS\\COMMAND\"].  To return to VELOR, type \"EXIT\".");
    EXPECT_EQ(reply->row(6).substr(0, 72),
              "VELOR is still resident and the scope of DOS operations will be limited.");
    EXPECT_NE(reply->row(7).find("/bin/sh"), std::string::npos);
    // The four text lines fill window rows 2 to 5, the shell line row 6 and the empty message row
    // 7, so the pause line is on window row 8, screen row 9.
    EXPECT_EQ(reply->row(9).substr(0, 65), "Pause - Please enter a blank line (to continue) or a DOS command.");
  }
}

TEST(DosOperations, FileNames) {
  ScriptedSession t("f\ne\n");
  t.run("dosoperations\n");
  ASSERT_EQ(t.con.shots.size() >= 2, true);
  // Shot 0 is the wait that received "f". The names are still visible at the next wait, since the
  // top rows are blanked only after another key arrives.
  const InputShot& shown = t.con.shots[1];
  EXPECT_EQ(shown.row(3).substr(0, 30), "Input File ........... cmd.dat");
  EXPECT_EQ(shown.row(4).substr(0, 28), "Output File .......... t.prt");
  EXPECT_EQ(shown.row(5).substr(0, 28), "Matrix Library File .. t.mlb");
  EXPECT_EQ(shown.row(6).substr(0, 23), "VELOR Help File ...... ");
  EXPECT_TRUE(t.shell.commands.empty());
}

TEST(DosOperations, ExitQuestionHelpAndOtherKeys) {
  // Enter asks; n keeps the menu; x asks again; Y leaves.
  ScriptedSession t("\nn\nx\nY\n");
  t.run("dosoperations\n");
  EXPECT_EQ(dosMenuReads(t), 4u);  // the answers are read with the menu bar still shown
  ASSERT_GE(t.con.shots.size(), 2u);
  EXPECT_EQ(t.con.shots[1].row(3).substr(0, 41), "Do you wish to exit DosOperations ? (y/n)");
  EXPECT_FALSE(t.endedInside);
  // H without a help file comes straight back to the menu; E leaves.
  ScriptedSession h("h\ne\n");
  h.run("dosoperations\n");
  EXPECT_EQ(dosMenuReads(h), 2u);
  EXPECT_FALSE(h.endedInside);
}

TEST(DosOperations, EndOfInputInsideEndsCleanly) {
  // The input runs out at a different place each time: at the menu itself, at the pause reply
  // after "d" and after "c", and at the exit question after Enter. In each case dosOperations
  // restores the screen and rethrows.
  for (const char* keys : {"", "d\n", "c\n", "\n"}) {
    ScriptedSession t(keys);
    t.run("dosoperations\n");
    EXPECT_TRUE(t.endedInside) << keys;
    EXPECT_TRUE(t.shell.commands.empty()) << keys;
    // Eighteen blanks cover the full length of the menu label, so this fails if the DOS menu bar
    // was left up.
    EXPECT_EQ(t.s.screen.con.rowText(1).substr(0, 18), std::string(18, ' ')) << keys;  // title line
  }
}

}  // namespace
}  // namespace velor
