#include "tools/review.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/modes_test_support.h"

namespace velor {
namespace {

using testing::InputShot;
using testing::ScriptedSession;

constexpr char kBlock = static_cast<char>(219);

// Keeps the waits for a key under the review menu bar and drops the prompts for a typed line.
std::vector<InputShot> reviewShots(const ScriptedSession& t) {
  std::vector<InputShot> r;
  for (const auto& shot : t.con.shots)
    if (!shot.line && shot.menuBar().compare(0, 6, "review") == 0) r.push_back(shot);
  return r;
}

// Lines count and first line shown at the right end of the menu bar.
// The line count, "/" and the first line shown, a blank after "Quit|Esc".
std::string counts(const InputShot& shot) {
  EXPECT_EQ(shot.menuBar().substr(62, 9), "Quit|Esc ");
  return shot.menuBar().substr(71, 9);
}

std::string numberedLines(int n) {
  std::string text;
  char buf[32];
  for (int k = 1; k <= n; ++k) {
    std::snprintf(buf, sizeof buf, "line %04d\n", k);
    text += buf;
  }
  return text;
}

TEST(ReviewInput, WithoutMarkReadingGoesOnAfterTheReviewCommand) {
  ScriptedSession t("q\n");
  t.run("rearrange A (1,1)\nreviewinpu\nrearrange B (1,1)\n");
  EXPECT_EQ(t.matrices(), "A,B");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 1u);
  const InputShot& v = shots[0];
  EXPECT_EQ(v.menuBar().substr(0, 15), "review cmd.dat ");
  EXPECT_EQ(v.menuBar().substr(34, 4), "Mark");
  EXPECT_EQ(v.grid[0][34].fg, 15);  // M highlighted
  EXPECT_EQ(v.grid[0][35].fg, 7);
  EXPECT_EQ(counts(v), "0003/   1");
  EXPECT_EQ(v.row(2).substr(0, 17), "rearrange A (1,1)");
  EXPECT_EQ(v.row(3).substr(0, 10), "reviewinpu");
  // The position (line 2, the last read) in column 80; the entry mark in 79.
  EXPECT_EQ(v.row(3)[78], kBlock);
  EXPECT_EQ(v.row(3)[79], kBlock);
  EXPECT_EQ(v.row(2)[79], ' ');
  EXPECT_EQ(v.row(4).substr(0, 17), "rearrange B (1,1)");
  EXPECT_EQ(v.row(5), std::string(80, ' '));
  // Afterwards the title line and the command window are back.
  EXPECT_EQ(t.s.screen.con.rowText(2).substr(0, 17), "rearrange A (1,1)");
}

TEST(ReviewInput, MarkOnAnEarlierLineRollsBackAndFileinputReplaysFromIt) {
  // The first three keys act in the review, fileinput answers the keyboard prompt after it, and
  // the last q leaves the review that the replay opens again.
  ScriptedSession t("<Down>\nm\nq\nfileinput\nq\n");
  std::vector<std::string> atFirstPrompt;
  // Records only at the first prompt for a typed line, which comes after the roll-back and before
  // the replay.
  t.hook = [&](InputShot& shot) {
    if (shot.line && atFirstPrompt.empty()) atFirstPrompt.push_back(t.matrices());
  };
  t.run("rearrange A (1,1)\nrearrange B (1,1)\nrearrange C (1,1)\nreviewinpu\nrearrange D (1,1)\n");
  // C came from line 3, after the mark on line 2: it went, and input
  // switched to the keyboard.
  ASSERT_EQ(atFirstPrompt.size(), 1u);
  EXPECT_EQ(atFirstPrompt[0], "A,B");
  // fileinput replayed line 3 (C again), the review (left at once) and line 5.
  EXPECT_EQ(t.matrices(), "A,B,C,D");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 4u);
  // After M: the position on line 2 (shown first), the entry mark on line 4.
  const InputShot& afterMark = shots[2];
  EXPECT_EQ(counts(afterMark), "0005/   2");
  EXPECT_EQ(afterMark.row(2).substr(0, 11), "rearrange B");
  EXPECT_EQ(afterMark.row(2)[79], kBlock);
  EXPECT_EQ(afterMark.row(4)[78], kBlock);
  EXPECT_EQ(afterMark.row(4)[79], ' ');
  std::string p = t.printFile();
  size_t first = p.find(" rearrange C (1,1)\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(p.find(" rearrange C (1,1)\n", first + 1), std::string::npos);
}

TEST(ReviewInput, RollBackKeepsAMatrixCreatedBeforeTheMarkThatALaterLineChanged) {
  // read A (lines 2-4) re-stamps A, which line 1 created: a mark on line 1
  // keeps A, so that the replayed read finds it; C (line 5) goes.
  ScriptedSession t("m\nq\nfileinput\nq\n");
  std::vector<std::string> atFirstPrompt;
  t.hook = [&](InputShot& shot) {
    if (shot.line && atFirstPrompt.empty()) atFirstPrompt.push_back(t.matrices());
  };
  t.run("define A (2,2)\nread A\n 1 1 1. 2.\n 2 1 3. 4.\nrearrange C (1,1)\nreviewinpu\nrearrange D (1,1)\n");
  ASSERT_EQ(atFirstPrompt.size(), 1u);
  EXPECT_EQ(atFirstPrompt[0], "A");
  EXPECT_EQ(t.matrices(), "A,C,D");
  const std::string p = t.printFile();
  EXPECT_EQ(p.find("Error_Code"), std::string::npos) << p;
  const size_t first = p.find(" read A\n");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(p.find(" read A\n", first + 1), std::string::npos);  // replayed
}

TEST(ReviewInput, MarkOnALaterLineSkipsAhead) {
  ScriptedSession t("<Down>\n<Down>\nm\nq\n");
  t.run("reviewinpu\nrearrange A (1,1)\nrearrange B (1,1)\nrearrange C (1,1)\n");
  EXPECT_EQ(t.matrices(), "C");
  // Leaving sets the line count to the mark, 3, so the next line counts as 4; counting on from the
  // entry would give 2.
  EXPECT_EQ(t.s.lib.dir[1].lineStamp, 4);  // the file's own line numbers
}

TEST(ReviewInput, EndShowsTheLastLineAndTheEndScrollsToTheTop) {
  ScriptedSession t("<End>\n<Down>\n<PgDn>\n<PgDn>\n<PgDn>\nq\n");
  std::string file;
  for (int k = 1; k <= 29; ++k) file += "type " + std::to_string(k) + "\n";
  t.run(file + "reviewinpu\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 6u);
  // End gives 30 - 24 + 1 = 7, Down 8 and PgDn 20. The next PgDn would reach 32 but is held at 30,
  // the file's last line, as is the one after it.
  const char* expected[] = {"0030/   1", "0030/   7", "0030/   8", "0030/  20", "0030/  30", "0030/  30"};
  for (size_t k = 0; k < shots.size(); ++k) EXPECT_EQ(counts(shots[k]), expected[k]) << k;
  EXPECT_EQ(shots[1].row(25).substr(0, 10), "reviewinpu");  // End: the last line at the bottom
  EXPECT_EQ(shots[4].row(2).substr(0, 10), "reviewinpu");   // scrolled up to the top
  EXPECT_EQ(shots[4].row(3), std::string(80, ' '));
}

TEST(ReviewInput, CommandFileChangedDuringTheReview) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const char* matrices;
  } cases[] = {
      {"deleted", [](const std::string& path) { std::filesystem::remove(path); }, "A,B,C"},
      {"grown", [](const std::string& path) { std::ofstream(path, std::ios::app) << "rearrange Z (1,1)\n"; },
       "A,B,C,Z"},
      {"shrunk", [](const std::string& path) { std::ofstream(path, std::ios::trunc) << "rearrange A (1,1)\n"; },
       "A,B"},
  };
  // The deleted case relies on an open file staying readable once its name is gone, as on POSIX
  // systems. After shrinking to one line, nothing follows the position, so C is not made, while B
  // remains from before the review.
  for (const auto& c : cases) {
    ScriptedSession t("q\n");
    bool changed = false;
    t.hook = [&](InputShot& shot) {
      if (!changed && !shot.line) {
        changed = true;
        c.change(t.path("cmd.dat"));
      }
    };
    t.run("rearrange A (1,1)\nrearrange B (1,1)\nreviewinpu\nrearrange C (1,1)\n");
    EXPECT_EQ(t.matrices(), c.matrices) << c.what;
    EXPECT_FALSE(t.endedInside) << c.what;
  }
}

TEST(ReviewInput, EndOfInputInsideLeavesTheFilePositioned) {
  ScriptedSession t("");
  t.run("rearrange A (1,1)\nreviewinpu\nrearrange B (1,1)\n");
  EXPECT_TRUE(t.endedInside);
  EXPECT_EQ(t.s.files.command.pos(), 2);
  Line<80> next;
  ASSERT_EQ(t.s.files.command.next(next), CommandFile::Read::Ok);
  EXPECT_EQ(next.cols(1, 17), "rearrange B (1,1)");
}

TEST(ReviewInput, NoCommandFileAndEmptyCommandFile) {
  {
    ScriptedSession t("");
    EXPECT_EQ(reviewViewer(t.s, kReviewInput), 0);
    EXPECT_TRUE(t.con.shots.empty());
    EXPECT_NE(t.printFile().find(" No command file is open; there is nothing to review."), std::string::npos);
  }
  {
    // The mark becomes min(1, 0) = 0, the same as the entry, so leaving neither rolls back nor
    // changes the input unit.
    ScriptedSession t("m\nq\n");
    t.open("");
    reviewViewer(t.s, kReviewInput);
    auto shots = reviewShots(t);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(counts(shots[0]), "0000/   1");
    EXPECT_EQ(t.s.files.command.pos(), 0);
    EXPECT_EQ(t.s.ctl.inputUnit, kKeyboard);
  }
}

TEST(ReviewOutput, ShowsThePrintFileAndLaterOutputIsAppended) {
  ScriptedSession t("q\n");
  // The echo of reviewoutp is already in the print file when the viewer opens it, so the review
  // counts two lines.
  t.run("type one\nreviewoutp\ntype two\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 1u);
  const InputShot& v = shots[0];
  EXPECT_EQ(v.menuBar().substr(0, 13), "review t.prt ");
  EXPECT_EQ(v.menuBar().substr(34, 4), "    ");  // no Mark for the print file
  EXPECT_EQ(v.grid[0][34].fg, 7);
  EXPECT_EQ(counts(v), "0002/   1");
  EXPECT_EQ(v.row(2).substr(0, 9), " type one");
  EXPECT_EQ(v.row(3).substr(0, 11), " reviewoutp");
  EXPECT_EQ(v.row(4), std::string(80, ' '));
  EXPECT_EQ(t.printFile().substr(0, 36), " type one\n reviewoutp\n type two\n End");
}

// The result of reviewfile is not checked: error 70 is reported at once as
// a warning and the command file goes on.
TEST(ReviewFile, MissingFileIsError70) {
  for (std::string line : {"reviewfile nosuch.txt\n", "reviewfile\n", "reviewfile adir.d\n"}) {
    ScriptedSession t("");
    std::filesystem::create_directory(t.path("adir.d"));
    EXPECT_EQ(t.run(line + "type after\n"), 0) << line;
    const std::string log = t.printFile();
    EXPECT_NE(log.find(" WARNING: error 70"), std::string::npos) << line << log;
    EXPECT_NE(log.find(" type after"), std::string::npos) << line;
    EXPECT_EQ(t.s.ctl.warnings, 1) << line;
    EXPECT_TRUE(reviewShots(t).empty());
  }
}

// A name longer than the 30 characters of a file name is not cut to
// another file's name.
TEST(ReviewFile, ANameLongerThanThirtyCharactersIsRefused) {
  ScriptedSession t("");
  t.write("a_file_name_of_thirty_chars.tx", "the cut name\n");
  EXPECT_EQ(t.run("reviewfile a_file_name_of_thirty_chars.txt\n"), 0);
  EXPECT_NE(t.printFile().find(" WARNING: error 204"), std::string::npos);
  EXPECT_TRUE(reviewShots(t).empty());
}

TEST(ReviewFile, NameAsTypedOrInLowerCase) {
  // Both files must exist side by side, which needs a file system that tells upper from lower
  // case. NOTES.txt matches neither, so its lower-case form is tried.
  for (const char* line : {"reviewfile Notes.TXT\n", "reviewfile NOTES.txt\n"}) {
    ScriptedSession t("q\n");
    t.write("Notes.TXT", "as typed\n");
    t.write("notes.txt", "lower case\n");
    t.run(line);
    auto shots = reviewShots(t);
    ASSERT_EQ(shots.size(), 1u) << line;
    EXPECT_EQ(shots[0].row(2).substr(0, 8), line[12] == 'o' ? "as typed" : "lower ca") << line;
  }
}

TEST(ReviewFile, BinaryBytesAndOverlongLinesShowAsText) {
  ScriptedSession t("q\n");
  // The explicit length of 11 keeps the bytes after the zero byte, where a plain literal would
  // end. The last line has no newline and still counts.
  std::string bytes = std::string("abc\0def\x01\x7fg\n", 11) + std::string(200, 'x') + "\n" + "\xdb\xb0 tail";
  t.write("bin.dat", bytes);
  t.run("reviewfile bin.dat\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].row(2).substr(0, 10), "abc def  g");
  EXPECT_EQ(shots[0].row(3), std::string(80, 'x'));
  EXPECT_EQ(shots[0].row(4).substr(0, 7), "\xdb\xb0 tail");
  EXPECT_EQ(counts(shots[0]), "0003/   1");
}

// However long the file, all of it can be viewed: no line limit, no pause.
TEST(ReviewFile, ALongFileIsViewedToItsEnd) {
  ScriptedSession t("<End>\n<PgUp>\nq\n");
  t.write("big.txt", numberedLines(12000));
  t.run("reviewfile big.txt\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(counts(shots[0]), "  12000/1");  // the numbers as wide as they need
  EXPECT_EQ(shots[0].row(2).substr(0, 9), "line 0001");
  EXPECT_EQ(counts(shots[1]), "    11977");  // only the first line shown fits
  EXPECT_EQ(shots[1].row(25).substr(0, 10), "line 12000");
  EXPECT_EQ(shots[2].row(2).substr(0, 10), "line 11965");
  for (const auto& shot : t.con.shots) EXPECT_EQ(shot.menuBar().find("too big"), std::string::npos);
}

// The print file, appended run after run, opens at this run's first line,
// and after a report told in the command window at that report's first line.
TEST(ReviewOutput, OpensAtTheNewestOutput) {
  ScriptedSession t("q\n");
  t.write("t.prt", numberedLines(300));
  t.s.files.print.open(t.path("t.prt"));  // as a later run finds it
  t.run("type one\nreviewoutp\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(counts(shots[0]), "0302/ 301");
  EXPECT_EQ(shots[0].row(2).substr(0, 9), " type one");
  EXPECT_EQ(shots[0].row(1 + 2).substr(0, 11), " reviewoutp");
}

TEST(ReviewFile, MovingKeysStayWithinTheFile) {
  ScriptedSession t("<Up>\n<Down>\n<PgDn>\n<PgDn>\n<PgUp>\n<Home>\n<End>\nx\nm\n<Esc>\n");
  t.write("forty.txt", numberedLines(40));
  t.run("reviewfile forty.txt\n");
  auto shots = reviewShots(t);
  ASSERT_EQ(shots.size(), 10u);
  // The highest first line is 40 - 24 + 1 = 17, as a named file gets no blank lines after its end.
  // PgDn from 14 therefore stops at 17 instead of 26, and x and m change nothing.
  const int expected[] = {1, 1, 2, 14, 17, 5, 1, 17, 17, 17};
  for (size_t k = 0; k < shots.size(); ++k) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0040/%4d", expected[k]);
    EXPECT_EQ(counts(shots[k]), buf) << k;
    std::snprintf(buf, sizeof buf, "line %04d", expected[k]);
    EXPECT_EQ(shots[k].row(2).substr(0, 9), buf) << k;
  }
  EXPECT_EQ(shots.back().row(25).substr(0, 9), "line 0040");
}

}  // namespace
}  // namespace velor
