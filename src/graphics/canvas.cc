/*
 * Draws lines, fills, images and glyphs into a grid of one-byte colour indexes, and keeps a record
 * of the characters drawn. Graphics calls take logical coordinates, add the origin and clip to the
 * viewport, whereas text calls address fixed 8 x 16 cells and ignore both. Colour, line pattern
 * position and current point persist between calls, so the order of drawing calls matters. Pixel
 * writes widen one span of dirty rows, which a display can read and then reset with clearDirty.
 */
#include "graphics/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "graphics/font8x16.h"

namespace velor {

const std::array<Rgb, 16> kCanvasPalette = {{
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
}};

namespace {
// Per glyph row byte, its eight pixels as 0xFF (lit) or 0 (bit 7 leftmost).
constexpr std::array<std::array<uint8_t, 8>, 256> kGlyphRowMask = [] {
  // The leftmost pixel comes first in memory, so copying the eight bytes into a 64-bit word and
  // back keeps their order whatever the byte order of the machine. Row byte 0x81 gives 0xFF, six
  // zeros and 0xFF.
  std::array<std::array<uint8_t, 8>, 256> m{};
  for (int g = 0; g < 256; ++g)
    for (int k = 0; k < 8; ++k) m[g][k] = ((g >> (7 - k)) & 1) ? 0xFF : 0x00;
  return m;
}();
static_assert(Canvas::kGlyphWidth == 8, "a glyph row is one byte of eight pixels");

// Screen coordinates of the plot are 16-bit; anything beyond is clamped so
// that a wild coordinate cannot make a line loop for ever.
constexpr int kCoordLimit = 32768;
// Point and origin are both held to this range, so their sum fits easily in an int and a line
// takes at most 65537 steps.
int clampCoord(int v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }
}  // namespace

// The sizes must be initialised first, since the pixel and cell counts are computed from them. The
// default 640 x 480 gives 30 rows of 80 text cells; pixels left over at the right or bottom belong
// to no cell.
Canvas::Canvas(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<size_t>(width_) * height_, 0),
      cells_(static_cast<size_t>(textRows()) * textCols()),
      hasText_(cells_.size(), 0) {
  vpRight_ = width_ - 1;
  vpBottom_ = height_ - 1;
  markAllDirty();
}

uint8_t Canvas::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

// This is the empty span: the next touchRow finds its row both below the top value and above the
// bottom value, and so sets both.
void Canvas::clearDirty() {
  dirtyTop_ = height_;
  dirtyBottom_ = -1;
}

void Canvas::markAllDirty() {
  dirtyTop_ = 0;
  dirtyBottom_ = height_ - 1;
}

// Corners may come in either order. Clamping never yields an empty viewport: on a canvas 640 wide,
// columns 700..800 become the single column 639.
void Canvas::setViewport(int left, int top, int right, int bottom) {
  vpLeft_ = std::clamp(std::min(left, right), 0, width_ - 1);
  vpRight_ = std::clamp(std::max(left, right), 0, width_ - 1);
  vpTop_ = std::clamp(std::min(top, bottom), 0, height_ - 1);
  vpBottom_ = std::clamp(std::max(top, bottom), 0, height_ - 1);
  orgX_ = vpLeft_;
  orgY_ = vpTop_;
}

void Canvas::setOrigin(int x, int y) {
  orgX_ = clampCoord(x);
  orgY_ = clampCoord(y);
}

// This clips to the canvas only, so callers that must respect the viewport cut the rectangle
// themselves.
void Canvas::fillAbs(int left, int top, int right, int bottom, uint8_t c) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, width_ - 1);
  bottom = std::min(bottom, height_ - 1);
  if (left > right || top > bottom) return;
  for (int y = top; y <= bottom; ++y) {
    std::fill_n(pixels_.data() + static_cast<size_t>(y) * width_ + left, right - left + 1, c);
    touchRow(y);
  }
}

// A cell is forgotten even when the rectangle covers just part of it: pixel columns 0..9 clear the
// flags of the first two cells of a row.
void Canvas::forgetText(int left, int top, int right, int bottom) {
  const int r0 = std::max(top / kGlyphHeight, 0), r1 = std::min(bottom / kGlyphHeight, textRows() - 1);
  const int c0 = std::max(left / kGlyphWidth, 0), c1 = std::min(right / kGlyphWidth, textCols() - 1);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) hasText_[static_cast<size_t>(r) * textCols() + c] = 0;
}

void Canvas::clearViewport() {
  fillAbs(vpLeft_, vpTop_, vpRight_, vpBottom_, 0);
  forgetText(vpLeft_, vpTop_, vpRight_, vpBottom_);
  // A label goes as soon as its cell reaches into the viewport, even if part of the glyph lies
  // outside and its pixels there remain.
  std::erase_if(labels_, [this](const CanvasLabel& l) { return meetsView(l.x, l.y); });
}

void Canvas::clearAll() {
  std::fill(pixels_.begin(), pixels_.end(), 0);
  std::fill(hasText_.begin(), hasText_.end(), 0);
  labels_.clear();
  // This puts the origin back to (0, 0) as well; colour, line pattern and current point are left
  // as they were.
  setViewport(0, 0, width_ - 1, height_ - 1);
  markAllDirty();
}

void Canvas::setLinePattern(uint16_t pattern) {
  pattern_ = pattern;
  patternBit_ = 0;
}

// The current point is kept in logical coordinates, so a later change of origin moves it on the
// screen. The pattern position is not touched.
void Canvas::moveTo(int x, int y) {
  curX_ = clampCoord(x);
  curY_ = clampCoord(y);
}

void Canvas::lineTo(int x, int y) {
  x = clampCoord(x);
  y = clampCoord(y);
  int ax = curX_ + orgX_, ay = curY_ + orgY_;
  const int bx = x + orgX_, by = y + orgY_;
  const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
  const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
  // dy is held negative, so err balances both axes and one loop serves every direction. From (0,0)
  // to (4,2) err starts at 2 and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2).
  int err = dx + dy;
  for (;;) {
    const bool on = (pattern_ >> (15 - patternBit_)) & 1;
    // Each step uses up a pattern bit, even for a pixel that is off or out of view, so clipping
    // does not shift the dashes. A point shared by two joined lines uses two bits.
    patternBit_ = (patternBit_ + 1) & 15;
    if (on && inView(ax, ay)) plotAbs(ax, ay, color_);
    if (ax == bx && ay == by) break;
    // Both tests below must see the error from before this step, since a diagonal step changes err
    // twice.
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      ax += sx;
    }
    if (e2 <= dx) {
      err += dx;
      ay += sy;
    }
  }
  curX_ = x;
  curY_ = y;
}

void Canvas::clippedLine(double x0, double y0, double x1, double y1) {
  // Such a line is dropped whole, leaving the pattern and the current point unchanged; the
  // clipping arithmetic and the casts to int need finite values.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  const double left = vpLeft_ - orgX_, right = vpRight_ - orgX_, top = vpTop_ - orgY_, bottom = vpBottom_ - orgY_;
  auto inside = [&](double x, double y) {
    const double tx = std::trunc(x), ty = std::trunc(y);
    return tx >= left && tx <= right && ty >= top && ty <= bottom;
  };
  auto advancePattern = [&](double steps) {
    // The remainder is taken before the cast, so a very long line cannot overflow the int. A skip
    // of 20.7 steps moves the pattern by 4 bits.
    patternBit_ = (patternBit_ + static_cast<int>(std::fmod(std::max(steps, 0.0), 16.0))) & 15;
  };
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::max(std::fabs(dx), std::fabs(dy));
  double t0 = 0.0, t1 = 1.0;
  if (!inside(x0, y0) || !inside(x1, y1)) {
    // Liang-Barsky against the pixels of the viewport.
    const double p[4] = {-dx, dx, -dy, dy};
    // Points are truncated to pixels, so x up to right + 0.999 still falls in the last column; the
    // bottom edge works the same way.
    const double q[4] = {x0 - left, right + 0.999 - x0, y0 - top, bottom + 0.999 - y0};
    for (int k = 0; k < 4; ++k) {
      // The line runs parallel to this edge: it either misses the viewport altogether or is not
      // limited by this edge.
      if (p[k] == 0.0) {
        if (q[k] < 0.0) {
          advancePattern(length + 1);
          return;
        }
        continue;
      }
      const double r = q[k] / p[k];
      // Negative p means the line enters across this edge, positive that it leaves. For columns
      // 0..99 and a level line from x = -50 to 150, t0 becomes 0.25 and t1 about 0.75, so columns
      // 0 to 99 are drawn.
      if (p[k] < 0.0) t0 = std::max(t0, r);
      else t1 = std::min(t1, r);
    }
    if (t0 > t1) {
      advancePattern(length + 1);
      return;
    }
  }
  auto end = [&](double t, int& x, int& y) {
    // The clamp keeps a rounding error in t from putting a cut end one pixel outside the viewport.
    x = static_cast<int>(std::clamp(std::trunc(x0 + t * dx), left, right));
    y = static_cast<int>(std::clamp(std::trunc(y0 + t * dy), top, bottom));
  };
  int ax, ay, bx, by;
  end(t0, ax, ay);
  end(t1, bx, by);
  // The pattern is moved over the hidden start before drawing and over the hidden end afterwards,
  // so the dashes stay where the whole line would have them, to within rounding.
  if (t0 > 0.0) advancePattern(t0 * length);
  if (ax != curX_ || ay != curY_ || t0 > 0.0) moveTo(ax, ay);
  lineTo(bx, by);
  if (t1 < 1.0) advancePattern((1.0 - t1) * length);
}

void Canvas::setPixel(int x, int y) {
  const long ax = static_cast<long>(x) + orgX_, ay = static_cast<long>(y) + orgY_;
  if (ax >= vpLeft_ && ax <= vpRight_ && ay >= vpTop_ && ay <= vpBottom_)
    plotAbs(static_cast<int>(ax), static_cast<int>(ay), color_);
}

// Each corner is the end of one line and the start of another, so it takes two pattern bits. The
// current point finishes at (x1, y1).
void Canvas::rectangle(int x1, int y1, int x2, int y2) {
  moveTo(x1, y1);
  lineTo(x2, y1);
  lineTo(x2, y2);
  lineTo(x1, y2);
  lineTo(x1, y1);
}

void Canvas::fillRectangle(int x1, int y1, int x2, int y2) {
  x1 = clampCoord(x1) + orgX_;
  x2 = clampCoord(x2) + orgX_;
  y1 = clampCoord(y1) + orgY_;
  y2 = clampCoord(y2) + orgY_;
  // If the rectangle misses the viewport, the cut leaves left > right or top > bottom and fillAbs
  // draws nothing.
  fillAbs(std::max(std::min(x1, x2), vpLeft_), std::max(std::min(y1, y2), vpTop_),
          std::min(std::max(x1, x2), vpRight_), std::min(std::max(y1, y2), vpBottom_), color_);
}

CanvasImage Canvas::saveImage(int x1, int y1, int x2, int y2) const {
  CanvasImage img;
  x1 = clampCoord(x1);
  x2 = clampCoord(x2);
  y1 = clampCoord(y1);
  y2 = clampCoord(y2);
  const int left = std::min(x1, x2) + orgX_, top = std::min(y1, y2) + orgY_;
  // Both corners count, so x from 3 to 5 is 3 pixels wide. The size is capped at that of the
  // canvas, which bounds the memory used; a larger rectangle keeps its top left part.
  img.width = std::min(std::abs(x2 - x1) + 1, width_);
  img.height = std::min(std::abs(y2 - y1) + 1, height_);
  img.pixels.resize(static_cast<size_t>(img.width) * img.height);
  for (int r = 0; r < img.height; ++r)
    for (int c = 0; c < img.width; ++c)
      img.pixels[static_cast<size_t>(r) * img.width + c] = pixel(left + c, top + r);
  return img;
}

void Canvas::putImageXor(int x, int y, const CanvasImage& image) {
  const int left = clampCoord(x) + orgX_, top = clampCoord(y) + orgY_;
  for (int r = 0; r < image.height; ++r)
    for (int c = 0; c < image.width; ++c) {
      const int ax = left + c, ay = top + r;
      if (!inView(ax, ay)) continue;
      const uint8_t v = image.pixels[static_cast<size_t>(r) * image.width + c];
      // XOR with 0 changes nothing, so skipping it also keeps untouched rows out of the dirty
      // span. Otherwise 5 put over 3 gives 6, and 5 put over 6 gives 3 again; this needs the same
      // viewport and origin both times.
      if (v == 0) continue;
      plotAbs(ax, ay, static_cast<uint8_t>((pixel(ax, ay) ^ v) & 15));
    }
}

void Canvas::drawGlyph(int x, int y, uint8_t ch) {
  const auto& glyph = kFont8x16[ch];
  const int left = clampCoord(x) + orgX_, top = clampCoord(y) + orgY_;
  for (int r = 0; r < kGlyphHeight; ++r)
    for (int c = 0; c < kGlyphWidth; ++c)
      if (((glyph[r] >> (7 - c)) & 1) && inView(left + c, top + r)) plotAbs(left + c, top + r, color_);
  // A blank adds no label and does not remove one already at that place. Positions are stored as
  // absolute pixels, so they still hold after the origin changes.
  if (!meetsView(left, top) || ch == ' ') return;
  for (CanvasLabel& l : labels_)
    if (l.x == left && l.y == top) {
      l.ch = ch;
      l.colour = color_;
      return;
    }
  labels_.push_back(CanvasLabel{left, top, ch, color_});
}

void Canvas::writeText(int row, int col, std::string_view text, int fg, int bg) {
  if (row < 1 || row > textRows()) return;
  const uint8_t f = static_cast<uint8_t>(fg & 15), b = static_cast<uint8_t>(bg & 15);
  // A text row is one of the busiest things drawn (the menu row at every
  // key): each glyph row goes as eight pixels at once.
  const uint64_t fg8 = 0x0101010101010101ull * f, bg8 = 0x0101010101010101ull * b;
  for (size_t i = 0; i < text.size(); ++i) {
    const long c = col + static_cast<long>(i);
    // Characters left of column 1 are passed over but keep their place, so text written at column
    // 0 loses its first character.
    if (c < 1) continue;
    if (c > textCols()) break;
    const uint8_t ch = static_cast<uint8_t>(text[i]);
    const int x0 = static_cast<int>(c - 1) * kGlyphWidth, y0 = (row - 1) * kGlyphHeight;
    const auto& glyph = kFont8x16[ch];
    for (int r = 0; r < kGlyphHeight; ++r) {
      // This row hides the text row number within the loop only; the cell index further down uses
      // the parameter again.
      uint64_t lit, row;
      std::memcpy(&lit, kGlyphRowMask[glyph[r]].data(), sizeof lit);
      // Each 0xFF byte of lit lets the foreground colour through and each 0 byte the background,
      // for eight pixels in one operation.
      row = (lit & fg8) | (~lit & bg8);
      std::memcpy(pixels_.data() + static_cast<size_t>(y0 + r) * width_ + x0, &row, sizeof row);
    }
    // The dirty rows form one unbroken span, so marking the first and last row of the cell covers
    // those between.
    touchRow(y0);
    touchRow(y0 + kGlyphHeight - 1);
    const size_t at = static_cast<size_t>(row - 1) * textCols() + (c - 1);
    cells_[at] = Cell{ch, f, b, 0};
    hasText_[at] = 1;
  }
}

void Canvas::clearText(int top, int left, int bottom, int right, int bg) {
  const std::string blanks(static_cast<size_t>(textCols()), ' ');
  left = std::max(left, 1);
  right = std::min(right, textCols());
  if (left > right) return;
  for (int r = std::max(top, 1); r <= std::min(bottom, textRows()); ++r)
    writeText(r, left, std::string_view(blanks).substr(0, right - left + 1), 7, bg);
}

// The pointer leads into the canvas's own cell storage, so a later writeText over that cell
// changes what it shows.
const Cell* Canvas::textCell(int row, int col) const {
  if (row < 1 || row > textRows() || col < 1 || col > textCols()) return nullptr;
  const size_t at = static_cast<size_t>(row - 1) * textCols() + (col - 1);
  return hasText_[at] ? &cells_[at] : nullptr;
}

std::string Canvas::textRow(int row) const {
  std::string out(static_cast<size_t>(textCols()), ' ');
  // A row number out of range finds no cells, so the result is a full row of blanks.
  for (int c = 1; c <= textCols(); ++c)
    if (const Cell* cell = textCell(row, c)) out[c - 1] = static_cast<char>(cell->ch);
  return out;
}

}  // namespace velor
