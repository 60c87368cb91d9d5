#include "graphics/braille.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velor {
namespace {

// A raster drawn from text: '.' is colour 0, a hex digit its colour.
struct Picture {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  explicit Picture(const std::vector<std::string>& rows) {
    h = static_cast<int>(rows.size());
    w = static_cast<int>(rows[0].size());
    for (const auto& r : rows)
      for (char ch : r) px.push_back(ch == '.' ? 0 : static_cast<uint8_t>(std::stoi(std::string(1, ch), nullptr, 16)));
  }
  IndexRaster raster() const { return IndexRaster{px.data(), w, h, w}; }
};

TEST(Braille, OnePixelPerDotGivesTheBrailleNumbering) {
  // Dots 1..8 lit one at a time: the pattern bits follow the braille order
  // (1 2 3 down the left, 4 5 6 down the right, 7 8 at the bottom).
  struct Case { int x, y; uint8_t bit; };
  const Case cases[] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08},
                        {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
  for (const auto& c : cases) {
    std::vector<uint8_t> px(8, 0);
    px[c.y * 2 + c.x] = 7;
    auto cells = reduceToBraille(IndexRaster{px.data(), 2, 4, 2}, 0, 0, 2, 4, 1, 1, 0);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].dots, c.bit) << c.x << "," << c.y;
    EXPECT_EQ(cells[0].colour, 7);
  }
}

TEST(Braille, AnyLitPixelOfAFourByFourBlockLightsItsDot) {
  // 16 x 8 pixels into 2 x 1 cells: blocks 4 pixels wide and 2 high.  One
  // lone pixel in a corner of a block is enough; the highest colour of the
  // cell wins.
  Picture p({
      "...............1",
      "................",
      "................",
      "....2...........",
      "................",
      "..........F.....",
      "................",
      "9..............7",
  });
  auto cells = reduceToBraille(p.raster(), 0, 0, 16, 8, 2, 1, 0);
  ASSERT_EQ(cells.size(), 2u);
  // Cell 0 covers x 0..7: pixel (4,3) is dot 5 (right column, second
  // block); pixel (0,7) dot 7 (left column, last block).
  EXPECT_EQ(cells[0], (BrailleCell{0x10 | 0x40, 9}));
  // Cell 1 covers x 8..15: (15,0) dot 4, (10,5) dot 3, (15,7) dot 8.
  EXPECT_EQ(cells[1], (BrailleCell{0x08 | 0x04 | 0x80, 15}));
}

TEST(Braille, BackgroundColourIsUnlitAndOtherColoursAreLit) {
  Picture p({"11", "11", "10", "11"});
  auto cells = reduceToBraille(p.raster(), 0, 0, 2, 4, 1, 1, 1);
  EXPECT_EQ(cells[0], (BrailleCell{0x20, 0}));  // only the colour-0 pixel (1,2) is lit
}

TEST(Braille, AWindowOfTheRasterIsReducedAlone) {
  // The window starts at (2,1): pixels left of and above it do not count.
  Picture p({
      "7777777",
      "77.....",
      "77....3",
      "77.....",
      "77.....",
  });
  auto cells = reduceToBraille(p.raster(), 2, 1, 4, 4, 1, 1, 0);
  EXPECT_EQ(cells[0], (BrailleCell{0, 0}));
  cells = reduceToBraille(p.raster(), 3, 1, 4, 4, 1, 1, 0);
  EXPECT_EQ(cells[0], (BrailleCell{0x10, 3}));  // (6,2): right column, second row
}

TEST(Braille, UnevenBlocksStillCoverEveryPixel) {
  // 10 pixel columns over 2 cells (4 dot columns): blocks of 2,3,2,3 pixels;
  // every lit column lights exactly the dot that holds it.
  for (int x = 0; x < 10; ++x) {
    std::vector<uint8_t> px(10 * 4, 0);
    px[x] = 5;
    auto cells = reduceToBraille(IndexRaster{px.data(), 10, 4, 10}, 0, 0, 10, 4, 2, 1, 0);
    const int dotCol = x < 2 ? 0 : x < 5 ? 1 : x < 7 ? 2 : 3;
    EXPECT_EQ(cells[dotCol / 2].dots, dotCol % 2 == 0 ? 0x01 : 0x08) << x;
    EXPECT_EQ(cells[1 - dotCol / 2].dots, 0) << x;
  }
}

TEST(Braille, MoreCellsThanPixelsAndEmptyRequestsStayInBounds) {
  Picture p({"1"});
  auto cells = reduceToBraille(p.raster(), 0, 0, 1, 1, 3, 2, 0);
  ASSERT_EQ(cells.size(), 6u);
  for (const auto& c : cells) EXPECT_EQ(c, (BrailleCell{0xFF, 1}));  // the pixel serves every dot
  EXPECT_TRUE(reduceToBraille(p.raster(), 0, 0, 1, 1, 0, 5, 0).empty());
  auto outside = reduceToBraille(p.raster(), 5, 5, 4, 4, 1, 1, 0);
  EXPECT_EQ(outside[0], (BrailleCell{0, 0}));
}

TEST(Braille, Utf8OfThePatterns) {
  std::vector<char> out;
  appendBrailleUtf8(out, 0);
  appendBrailleUtf8(out, 0xFF);
  EXPECT_EQ(std::string(out.begin(), out.end()), "\u2800\u28FF");
  EXPECT_EQ(brailleCodePoint(0x41), U'\u2841');
}

}  // namespace
}  // namespace velor
