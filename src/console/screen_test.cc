// The command window drawn lazily: whatever the order of scrolling, new
// lines and tools drawing over the window, the cells read back are those the
// window would show had every step been drawn at once.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "console/headless_console.h"

namespace velor {
namespace {

struct Fixture {
  std::istringstream in{""};
  std::ostringstream out;
  HeadlessConsole con{in, &out, 25};
  Screen scr{con};
  Fixture() {
    scr.setUp();
    scr.setCommandWindow();
  }
  std::string row(int screenRow) { return std::string(trimRight(con.rowText(screenRow))); }
};

std::string lineNo(int n) { return "line " + std::to_string(n); }

TEST(Screen, ScrollingKeepsTheWindowAndTheBufferInStep) {
  // Past one, two and many windows: the grid shows the last 24 lines, the
  // buffer holds them, and a redraw brings back the same.
  for (int lines : {5, 24, 25, 49, 300}) {
    Fixture f;
    for (int n = 1; n <= lines; ++n) f.scr.scrollText(lineNo(n));
    const int first = std::max(1, lines - 23);
    for (int k = 1; k <= f.scr.last; ++k) {
      const int n = first + k - 1;
      const std::string want = n <= lines ? lineNo(n) : "";
      EXPECT_EQ(f.row(k + 1), want) << lines << " lines, row " << k;
      EXPECT_EQ(std::string(trimRight(f.scr.buffer[k].all())), want) << lines << " lines, buffer row " << k;
    }
    f.con.clearWindow();
    f.scr.redrawWindow();
    EXPECT_EQ(f.row(f.scr.currentRow + 1), lineNo(lines)) << lines;
    EXPECT_EQ(f.row(2), lineNo(first)) << lines;
  }
}

TEST(Screen, AToolDrawsOverTheWindowAsItStandsAfterAScroll) {
  Fixture f;
  for (int n = 1; n <= 30; ++n) f.scr.scrollText(lineNo(n));
  // A box drawn into the window right after a scroll sits on the scrolled
  // lines, and the next line scrolls it away with the rest.
  f.con.setWindow(2, 27, 25, 80);
  f.con.setPosition(3, 1);
  f.con.write("BOX");
  EXPECT_EQ(f.row(4), "line 9                    BOX");
  EXPECT_EQ(f.row(3), "line 8");
  f.scr.scrollText("line 31");
  EXPECT_EQ(f.row(4), "line 10");
  EXPECT_EQ(f.row(25), "line 31");
}

TEST(Screen, TheConsoleStateAfterALazyLineIsThatOfADrawnOne) {
  Fixture f;
  f.scr.scrollText("one");
  // Window, colours and position as drawing the row would leave them.
  EXPECT_EQ(f.con.windowTop(), 2);
  EXPECT_EQ(f.con.windowBottom(), 25);
  EXPECT_EQ(f.con.textColor(), f.scr.normalColor);
  EXPECT_EQ(f.con.background(), f.scr.windowBackground);
  EXPECT_EQ(f.con.positionRow(), 1);
  EXPECT_EQ(f.con.positionCol(), kScreenCols + 1);
  // Reading the cells later leaves a window and colours set meanwhile.
  f.con.setWindow(1, 1, 1, 80);
  f.con.setTextColor(15);
  EXPECT_EQ(f.row(2), "one");
  EXPECT_EQ(f.con.windowBottom(), 1);
  EXPECT_EQ(f.con.textColor(), 15);
  EXPECT_EQ(f.con.cell(2, 1).bg, f.scr.windowBackground);
}

TEST(Screen, TheHeadlessTranscriptGoesOutBeforeEveryWait) {
  std::istringstream in{"x\n"};
  std::ostringstream out;
  HeadlessConsole con{in, &out, 25};
  Screen scr{con};
  scr.setUp();
  scr.scrollText("shown before the key");
  scr.waitKey();
  EXPECT_NE(out.str().find("shown before the key\n"), std::string::npos);
}

// A console that tracks its changes: it neither moves rows nor keeps row
// tags, so a screen on it draws every owed row, as a terminal's does.
class TrackingConsole : public HeadlessConsole {
 public:
  TrackingConsole(std::istream& in, std::ostream* out) : HeadlessConsole(in, out, 25) { tracksChanges_ = true; }
};

// Both screens take the same steps; the cells, the window, the position and
// the colours must agree after each.
TEST(Screen, MovedRowsAndKeptRowsShowWhatDrawingEveryRowShows) {
  std::istringstream in1{""}, in2{""};
  HeadlessConsole fast{in1, nullptr, 25};
  TrackingConsole plain{in2, nullptr};
  Screen a{fast}, b{plain};
  std::mt19937 rng(18);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const char* const kTexts[] = {"", "x", "a longer line of text", "<>", "BOX", "+----------+"};
  auto both = [&](auto step) {
    step(a, fast);
    step(b, plain);
  };
  both([](Screen& s, Console&) {
    s.setUp();
    s.setCommandWindow();
  });
  for (int n = 1; n <= 6000; ++n) {
    const int what = pick(0, 16);
    const int k = pick(1, 24), col = pick(1, 80), colour = pick(0, 15), m = pick(1, 12);
    const std::string text = kTexts[pick(0, 5)] + std::to_string(n);
    both([&](Screen& s, Console& con) {
      switch (what) {
        case 0: case 1: case 2: s.scrollText(text); break;
        case 3: s.advanceRow(); break;
        case 4: s.putRow(k, text); break;
        case 5:  // a tool draws over the window
          con.setWindow(2, col, 25, 80);
          con.setPosition(k, 1);
          con.write(text);
          break;
        case 6: s.buffer[k].set(text); break;  // changed without being owed
        case 7: s.redrawWindow(); break;
        case 8: s.setCommandWindow(); s.showRow(k); break;
        case 9: s.setCommandWindow(); con.setTextColor(colour); s.showRow(k); break;
        case 10: s.showMenuBar(m); break;
        case 11: s.showMessageBar(text); break;
        case 12: s.setTitleLine(text); s.showMenuBar(menu::kTitle); break;
        case 13: s.setCommandWindow(); con.setPosition(k, 1); con.clearWindow(); break;
        case 14: s.setArrows(); break;
        case 15:  // a run of lines longer than the window between two reads
          for (int j = 0; j < 20 + k * 2; ++j) s.scrollText(text + "/" + std::to_string(j));
          break;
        default: s.setCommandWindow(); con.setPosition(k, col); con.write(text); break;
      }
    });
    ASSERT_EQ(fast.windowTop(), plain.windowTop()) << n;
    ASSERT_EQ(fast.windowBottom(), plain.windowBottom()) << n;
    ASSERT_EQ(fast.windowLeft(), plain.windowLeft()) << n;
    ASSERT_EQ(fast.positionRow(), plain.positionRow()) << n;
    ASSERT_EQ(fast.positionCol(), plain.positionCol()) << n;
    ASSERT_EQ(fast.textColor(), plain.textColor()) << n;
    ASSERT_EQ(fast.background(), plain.background()) << n;
    if (pick(0, 3) > 0) continue;  // the owed rows pile up between reads
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        const Cell x = fast.cell(r, c), y = plain.cell(r, c);
        ASSERT_TRUE(x.ch == y.ch && x.fg == y.fg && x.bg == y.bg) << "step " << n << " row " << r << " col " << c;
      }
  }
}

}  // namespace
}  // namespace velor
