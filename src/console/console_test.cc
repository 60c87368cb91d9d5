// Clearing the grid: exactly the cells of the window (or the whole screen)
// become blanks in the current colours, every other cell stays as it was.
#include "console/console.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/headless_console.h"

namespace velor {
namespace {

struct Window {
  int top, left, bottom, right;
};

// A grid whose every cell is distinct from a blank: letters by row, colour 3 on 5.
void fillWithText(Console& con) {
  con.setWindow(1, 1, kMaxScreenRows, kScreenCols);
  con.setTextColor(3);
  con.setBackground(5);
  for (int r = 1; r <= kMaxScreenRows; ++r) {
    con.setPosition(r, 1);
    con.write(std::string(kScreenCols, static_cast<char>('A' + r % 26)));
  }
}

TEST(Console, ClearingAWindowBlanksItsCellsAndNoOthers) {
  const Window windows[] = {
      {1, 1, kMaxScreenRows, kScreenCols},  // the whole grid
      {2, 1, 25, kScreenCols},              // full rows
      {7, 1, 7, kScreenCols},               // one full row
      {kMaxScreenRows, 1, kMaxScreenRows, kScreenCols},
      {3, 10, 9, 40},                       // part of the rows
      {1, kScreenCols, kMaxScreenRows, kScreenCols},  // the last column
      {5, 1, 6, 79},                        // all but the last column
  };
  for (const Window& w : windows) {
    std::istringstream in;
    HeadlessConsole con(in, nullptr);
    fillWithText(con);
    con.setWindow(w.top, w.left, w.bottom, w.right);
    con.setTextColor(14);
    con.setBackground(1);
    con.setPosition(4, 4);
    con.clearWindow();
    EXPECT_EQ(con.positionRow(), 1);
    EXPECT_EQ(con.positionCol(), 1);
    for (int r = 1; r <= kMaxScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& cell = con.cell(r, c);
        const bool inside = r >= w.top && r <= w.bottom && c >= w.left && c <= w.right;
        const Cell want = inside ? Cell{' ', 14, 1} : Cell{static_cast<uint8_t>('A' + r % 26), 3, 5};
        ASSERT_TRUE(cell.ch == want.ch && cell.fg == want.fg && cell.bg == want.bg)
            << "window " << w.top << "," << w.left << ".." << w.bottom << "," << w.right << " cell " << r << ","
            << c;
      }
  }
}

TEST(Console, ClearingTheScreenBlanksEveryCellWhateverTheWindow) {
  std::istringstream in;
  HeadlessConsole con(in, nullptr);
  fillWithText(con);
  con.setWindow(3, 10, 9, 40);
  con.setTextColor(2);
  con.setBackground(4);
  con.clearScreen();
  for (int r = 1; r <= kMaxScreenRows; ++r)
    for (int c = 1; c <= kScreenCols; ++c) {
      const Cell& cell = con.cell(r, c);
      ASSERT_TRUE(cell.ch == ' ' && cell.fg == 2 && cell.bg == 4) << r << "," << c;
    }
}

TEST(Console, ANewConsoleShowsBlankCellsInTheDefaultColours) {
  // Also where the storage of an earlier console with text on it is reused.
  for (int round = 0; round < 3; ++round) {
    std::istringstream in;
    auto con = std::make_unique<HeadlessConsole>(in, nullptr);
    for (int r = 1; r <= kMaxScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& cell = con->cell(r, c);
        ASSERT_TRUE(cell.ch == ' ' && cell.fg == Cell{}.fg && cell.bg == Cell{}.bg) << round << ": " << r << "," << c;
      }
    fillWithText(*con);
  }
}

}  // namespace
}  // namespace velor
