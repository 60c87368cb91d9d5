// Reduction of a 16-colour index raster to Unicode braille cells: each
// character cell shows 2 x 4 dots, a dot lit when any pixel of its block is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velor {

// A window of an index raster: rows of bytes (colour numbers 0..15).
struct IndexRaster {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from one row to the next
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * stride + x]; }
};

// One braille cell: the dot pattern (bit k = dot k+1 of the braille cell,
// so the character is U+2800 + dots) and the colour it is drawn in.
struct BrailleCell {
  uint8_t dots = 0;
  uint8_t colour = 0;  // the highest colour number among the lit pixels
  bool operator==(const BrailleCell&) const = default;
};

// The rectangle x0..x0+w-1, y0..y0+h-1 of the raster reduced to cols x rows
// braille cells (row by row).  Dot column j of the 2*cols covers the pixel
// columns x0 + j*w/(2*cols) up to, not including, x0 + (j+1)*w/(2*cols), and
// dot rows likewise with 4*rows; so 4 x 4 pixel blocks when w = 8*cols and
// h = 16*rows.  A pixel is lit when its colour differs from background.
// When the reduction has more dots than pixels, a pixel serves several dots.
std::vector<BrailleCell> reduceToBraille(const IndexRaster& raster, int x0, int y0, int w, int h,
                                         int cols, int rows, uint8_t background);

// The UTF-8 bytes of a braille pattern (U+2800 + dots).
void appendBrailleUtf8(std::vector<char>& out, uint8_t dots);
char32_t brailleCodePoint(uint8_t dots);

}  // namespace velor
