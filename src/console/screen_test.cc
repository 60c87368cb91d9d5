// The command window drawn lazily: whatever the order of scrolling, new
// lines and tools drawing over the window, the cells read back are those the
// window would show had every step been drawn at once.
#include "console/screen.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velor
