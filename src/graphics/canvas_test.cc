#include "graphics/canvas.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/font8x16.h"

namespace velor {
namespace {

// The pixels of absolute row y from x0 to x1 as a string of hex digits.
std::string rowDigits(const Canvas& c, int y, int x0, int x1) {
  std::string s;
  for (int x = x0; x <= x1; ++x) s += "0123456789ABCDEF"[c.pixel(x, y)];
  return s;
}

TEST(Canvas, StartsBlackAllRowsDirty) {
  Canvas c;
  EXPECT_EQ(c.width(), 640);
  EXPECT_EQ(c.height(), 480);
  EXPECT_EQ(c.textRows(), 30);
  EXPECT_EQ(c.textCols(), 80);
  EXPECT_EQ(c.dirtyTop(), 0);
  EXPECT_EQ(c.dirtyBottom(), 479);
  c.clearDirty();
  EXPECT_GT(c.dirtyTop(), c.dirtyBottom());
  EXPECT_EQ(c.pixel(-1, 0), 0);
  EXPECT_EQ(c.pixel(640, 479), 0);
}

TEST(Canvas, PaletteIsTheTextScreenColours) {
  EXPECT_EQ(kCanvasPalette[1].b, 0xAA);
  EXPECT_EQ(kCanvasPalette[6].g, 0x55);  // brown, not dark yellow
  EXPECT_EQ(kCanvasPalette[7].r, 0xAA);
  EXPECT_EQ(kCanvasPalette[14].b, 0x55);
  EXPECT_EQ(kCanvasPalette[15].r, 0xFF);
}

TEST(Canvas, LineIncludesBothEndsAndFollowsBresenham) {
  Canvas c(16, 8);
  c.setColor(7);
  c.moveTo(1, 1);
  c.lineTo(9, 4);
  // Slope 3/8: steps at the x positions Bresenham gives.
  EXPECT_EQ(rowDigits(c, 1, 0, 10), "07700000000");
  EXPECT_EQ(rowDigits(c, 2, 0, 10), "00077000000");
  EXPECT_EQ(rowDigits(c, 3, 0, 10), "00000777000");
  EXPECT_EQ(rowDigits(c, 4, 0, 10), "00000000770");
  EXPECT_EQ(c.currentX(), 9);
  EXPECT_EQ(c.currentY(), 4);
  // A line to the current point sets that one pixel.
  Canvas d(4, 4);
  d.setColor(15);
  d.moveTo(2, 2);
  d.lineTo(2, 2);
  EXPECT_EQ(d.pixel(2, 2), 15);
  EXPECT_EQ(rowDigits(d, 2, 0, 3), "00F0");
}

TEST(Canvas, LinePatternCarriesOnAcrossSegments) {
  Canvas c(40, 4);
  c.setColor(7);
  c.setLinePattern(0x8889);  // 1000 1000 1000 1001
  c.moveTo(0, 1);
  c.lineTo(9, 1);   // pixels 0..9 use bits 0..9
  c.lineTo(20, 1);  // the shared end point 9 is bit 10, then 10..20 bits 11..21
  // x = 0..9 from the first segment; the second starts again at x = 9 with
  // bit 10 (off), so x = 9 keeps what the first gave it (bit 9, off).
  EXPECT_EQ(rowDigits(c, 1, 0, 9), "7000700070");
  // Second segment: x = 10..20 take bits 11..15, 0..5: 0,0,0,1 | 1,0,0,0,1,0,0
  // bit 11 = 0 (x10), 12 = 1 (x11), 13 = 0, 14 = 0, 15 = 1 (x14),
  // bit 0 = 1 (x15), 1..3 = 0, bit 4 = 1 (x19), bit 5 = 0 (x20).
  EXPECT_EQ(rowDigits(c, 1, 10, 20), "07007700070");
  // Setting the pattern again starts it at its first bit.
  c.setLinePattern(0x8888);
  c.moveTo(0, 2);
  c.lineTo(8, 2);
  EXPECT_EQ(rowDigits(c, 2, 0, 8), "700070007");
}

TEST(Canvas, ViewportClipsAndOriginShifts) {
  Canvas c(20, 10);
  c.setViewport(5, 2, 14, 7);
  c.setOrigin(10, 5);  // logical (0,0) is absolute (10,5)
  c.setColor(4);
  c.moveTo(-20, 0);
  c.lineTo(20, 0);  // clipped to x 5..14
  EXPECT_EQ(rowDigits(c, 5, 0, 19), "00000444444444400000");
  c.setPixel(0, -3);  // absolute (10,2): inside
  c.setPixel(0, -4);  // absolute (10,1): outside
  EXPECT_EQ(c.pixel(10, 2), 4);
  EXPECT_EQ(c.pixel(10, 1), 0);
  c.clearDirty();
  c.clearViewport();
  EXPECT_EQ(rowDigits(c, 5, 0, 19), std::string(20, '0'));
  EXPECT_EQ(c.dirtyTop(), 2);
  EXPECT_EQ(c.dirtyBottom(), 7);
}

TEST(Canvas, RectangleOutlineAndFill) {
  Canvas c(8, 6);
  c.setColor(2);
  c.rectangle(1, 1, 5, 4);
  EXPECT_EQ(rowDigits(c, 0, 0, 7), "00000000");
  EXPECT_EQ(rowDigits(c, 1, 0, 7), "02222200");
  EXPECT_EQ(rowDigits(c, 2, 0, 7), "02000200");
  EXPECT_EQ(rowDigits(c, 4, 0, 7), "02222200");
  c.setColor(9);
  c.fillRectangle(4, 3, 10, 10);  // clipped to the canvas
  EXPECT_EQ(rowDigits(c, 5, 0, 7), "00009999");
}

TEST(Canvas, ImageXoredOnTwiceRestoresThePicture) {
  Canvas c(32, 32);
  c.setViewport(0, 0, 31, 31);
  c.setOrigin(16, 16);
  c.setColor(15);
  c.rectangle(-5, -5, 5, 5);  // the 11 x 11 outline
  const CanvasImage marker = c.saveImage(-6, -6, 6, 6);
  ASSERT_EQ(marker.width, 13);
  ASSERT_EQ(marker.height, 13);
  EXPECT_EQ(marker.pixels[0], 0);
  EXPECT_EQ(marker.pixels[1 * 13 + 1], 15);
  c.clearViewport();
  c.setColor(7);
  c.moveTo(-16, 0);
  c.lineTo(15, 0);  // a grey line through the marker
  c.putImageXor(-6, -6, marker);
  EXPECT_EQ(c.pixel(11, 11), 15);        // corner of the outline on black
  EXPECT_EQ(c.pixel(11, 16), 15 ^ 7);    // outline over the grey line
  EXPECT_EQ(c.pixel(16, 16), 7);         // inside the square: untouched
  c.putImageXor(-6, -6, marker);
  EXPECT_EQ(c.pixel(11, 11), 0);
  EXPECT_EQ(c.pixel(11, 16), 7);
  EXPECT_EQ(rowDigits(c, 16, 0, 31), std::string(32, '7'));
}

TEST(Canvas, TextIsDrawnInCellsAndRecorded) {
  Canvas c;
  c.writeText(1, 3, "Ab", 15, 1);
  const Cell* a = c.textCell(1, 3);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->ch, 'A');
  EXPECT_EQ(a->fg, 15);
  EXPECT_EQ(a->bg, 1);
  EXPECT_EQ(c.textCell(1, 5), nullptr);
  EXPECT_EQ(c.textRow(1).substr(0, 5), "  Ab ");
  // The glyph pixels of 'A' at x 16..23, y 0..15: foreground where the font
  // has a bit, background elsewhere.
  for (int r = 0; r < 16; ++r)
    for (int k = 0; k < 8; ++k)
      EXPECT_EQ(c.pixel(16 + k, r), ((kFont8x16['A'][r] >> (7 - k)) & 1) ? 15 : 1) << r << "," << k;
  // Cut at the right edge; row 30 is the last.
  c.writeText(30, 79, "xyz", 7, 0);
  EXPECT_EQ(c.textCell(30, 80)->ch, 'y');
  c.writeText(31, 1, "lost", 7, 0);  // no row 31: nothing happens
  c.clearText(1, 1, 1, 80, 0);
  EXPECT_EQ(c.textCell(1, 3)->ch, ' ');
  // Clearing the viewport over text cells turns them back into graphics.
  c.setViewport(0, 464, 639, 479);
  c.clearViewport();
  EXPECT_EQ(c.textCell(30, 80), nullptr);
}

TEST(Canvas, FontHasTheBoxAndBlockGlyphs) {
  // Full block: every pixel set; lower half block: only the lower 8 rows.
  for (int r = 0; r < 16; ++r) {
    EXPECT_EQ(kFont8x16[219][r], 0xFF);
    EXPECT_EQ(kFont8x16[220][r], r >= 8 ? 0xFF : 0x00) << r;
  }
  EXPECT_EQ(kFont8x16[' '][8], 0);
  EXPECT_NE(kFont8x16['X'][8], 0);
}

TEST(Canvas, GlyphLabelsAreClippedToTheViewport) {
  Canvas c(40, 40);
  c.setViewport(0, 0, 9, 39);
  c.setColor(14);
  c.drawGlyph(4, 0, 219);  // a full block half outside the viewport
  EXPECT_EQ(rowDigits(c, 5, 0, 15), "0000EEEEEE000000");
}

}  // namespace
}  // namespace velor
