#include "graphics/braille.h"

#include <algorithm>

namespace velor {

namespace {
// Bit of the braille pattern for dot (column 0..1, row 0..3) of a cell: the
// braille numbering runs 1-2-3 down the left column, 4-5-6 down the right,
// and 7, 8 below them.
constexpr uint8_t kDotBit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

// Pixel boundaries of n equal parts of a span of len pixels (n+1 values),
// each part at least one pixel wide (a part past the end repeats the last
// pixel so that a tiny raster still fills the cells).
std::vector<int> bounds(int start, int len, int n) {
  std::vector<int> b(n + 1);
  for (int k = 0; k <= n; ++k) b[k] = start + static_cast<int>(static_cast<long long>(k) * len / n);
  for (int k = 0; k < n; ++k)
    if (b[k + 1] <= b[k]) b[k + 1] = b[k] + 1;
  return b;
}
}  // namespace

std::vector<BrailleCell> reduceToBraille(const IndexRaster& raster, int x0, int y0, int w, int h,
                                         int cols, int rows, uint8_t background) {
  std::vector<BrailleCell> cells;
  if (cols <= 0 || rows <= 0) return cells;
  cells.resize(static_cast<size_t>(cols) * rows);
  // Clip the rectangle to the raster; what lies outside is unlit.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  w = std::min(w, raster.width - x0);
  h = std::min(h, raster.height - y0);
  if (w <= 0 || h <= 0 || raster.pixels == nullptr) return cells;
  const std::vector<int> xb = bounds(x0, w, 2 * cols);
  const std::vector<int> yb = bounds(y0, h, 4 * rows);
  const int xEnd = x0 + w, yEnd = y0 + h;
  for (int r = 0; r < rows; ++r) {
    for (int dy = 0; dy < 4; ++dy) {
      const int j = 4 * r + dy;
      const int top = std::min(yb[j], yEnd - 1), bottom = std::min(yb[j + 1], yEnd);
      for (int c = 0; c < cols; ++c) {
        BrailleCell& cell = cells[static_cast<size_t>(r) * cols + c];
        for (int dx = 0; dx < 2; ++dx) {
          const int i = 2 * c + dx;
          const int left = std::min(xb[i], xEnd - 1), right = std::min(xb[i + 1], xEnd);
          for (int y = top; y < std::max(bottom, top + 1); ++y) {
            const uint8_t* row = raster.pixels + static_cast<size_t>(y) * raster.stride;
            for (int x = left; x < std::max(right, left + 1); ++x) {
              const uint8_t p = row[x] & 15;
              if (p == background) continue;
              cell.dots |= kDotBit[dy][dx];
              cell.colour = std::max(cell.colour, p);
            }
          }
        }
      }
    }
  }
  return cells;
}

char32_t brailleCodePoint(uint8_t dots) { return 0x2800 + dots; }

void appendBrailleUtf8(std::vector<char>& out, uint8_t dots) {
  // U+2800..U+28FF in three bytes: 1110 0010, 10 1000 dd, 10 dddddd.
  out.push_back(static_cast<char>(0xE2));
  out.push_back(static_cast<char>(0xA0 | (dots >> 6)));
  out.push_back(static_cast<char>(0x80 | (dots & 0x3F)));
}

}  // namespace velor
