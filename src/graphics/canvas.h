// The raster that stands in for the 16-colour VGA graphics mode: a 640 x 480
// grid of colour indexes with the drawing primitives of the plot view, and a
// layer of text cells for what is written as text (menu bar, data panel).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace velor {

struct Rgb {
  uint8_t r, g, b;
};

// The 16 colours of the text screen, in the PC order (0 black .. 15 white).
extern const std::array<Rgb, 16> kCanvasPalette;

// A glyph drawn into the picture (drawGlyph): where its top left is
// (absolute pixels), its character and colour, so that a display or a
// picture writer can show it as a character.
struct CanvasLabel {
  int x = 0, y = 0;
  uint8_t ch = 0;
  uint8_t colour = 0;
};

// A rectangle of pixels taken from the canvas, to be put back with XOR.
struct CanvasImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // row by row
};

class Canvas {
 public:
  static constexpr int kGlyphWidth = 8, kGlyphHeight = 16;

  explicit Canvas(int width = 640, int height = 480);

  int width() const { return width_; }
  int height() const { return height_; }
  // Colour index 0..15 of the absolute pixel (0,0 = top left); 0 outside.
  uint8_t pixel(int x, int y) const;
  // The width() colour indexes of absolute row y (0 <= y < height()).
  const uint8_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * width_; }

  // Rows changed since the last clearDirty (none when top > bottom).
  int dirtyTop() const { return dirtyTop_; }
  int dirtyBottom() const { return dirtyBottom_; }
  void clearDirty();
  // Marks every row changed (a display that lost its picture redraws it all).
  void markAllDirty();

  // --- Graphics in viewport coordinates ----------------------------------
  // Viewport: absolute pixel rectangle, corners included; clipped to the
  // canvas.  Drawing is clipped to it.  The origin is reset to its top left.
  void setViewport(int left, int top, int right, int bottom);
  // Absolute position of the logical point (0,0).
  void setOrigin(int x, int y);
  int viewLeft() const { return vpLeft_; }
  int viewTop() const { return vpTop_; }
  int viewRight() const { return vpRight_; }
  int viewBottom() const { return vpBottom_; }
  int originX() const { return orgX_; }
  int originY() const { return orgY_; }
  // Fills the viewport with colour 0 (and forgets its text cells).
  void clearViewport();
  // Fills the whole canvas with colour 0 and resets the viewport to it.
  void clearAll();
  void setColor(int c) { color_ = static_cast<uint8_t>(c & 15); }
  int color() const { return color_; }
  // 16-bit line pattern, most significant bit first; the pattern position
  // carries on from one line to the next, so a polyline keeps its rhythm.
  // Setting a pattern starts it again at its first bit.
  void setLinePattern(uint16_t pattern);
  uint16_t linePattern() const { return pattern_; }
  void moveTo(int x, int y);
  // Bresenham line from the current point to (x, y), both ends included,
  // in the current colour and pattern; (x, y) becomes the current point.
  void lineTo(int x, int y);
  // The part of the line from (x0, y0) to (x1, y1) inside the viewport,
  // cut at its edge (not bent by clamping its ends): drawn as lineTo draws
  // it, from the current point when that is where it starts; the pattern
  // goes on over the part outside.  Points are truncated toward zero.
  void clippedLine(double x0, double y0, double x1, double y1);
  int currentX() const { return curX_; }
  int currentY() const { return curY_; }
  // One pixel in the current colour (no pattern).
  void setPixel(int x, int y);
  // Outline of the rectangle with corners (x1,y1), (x2,y2) as four lines.
  void rectangle(int x1, int y1, int x2, int y2);
  // Filled rectangle in the current colour (no pattern).
  void fillRectangle(int x1, int y1, int x2, int y2);
  // The pixels of the rectangle with corners (x1,y1), (x2,y2); pixels
  // outside the canvas read as 0.
  CanvasImage saveImage(int x1, int y1, int x2, int y2) const;
  // Puts the image with its top left at (x, y), each pixel XORed with what
  // is there (so putting it twice restores the picture); clipped.
  void putImageXor(int x, int y, const CanvasImage& image);
  // One glyph with its top left at (x, y), foreground pixels only, in the
  // current colour; clipped (labels inside the picture).  It is also
  // remembered as a label when any of its cell lies in the viewport.
  void drawGlyph(int x, int y, uint8_t ch);
  // The glyphs drawn since the viewport that holds them was last cleared,
  // in the order drawn (one a place: a glyph drawn again replaces it).
  const std::vector<CanvasLabel>& labels() const { return labels_; }

  // --- Text at text rows and columns (absolute, 1-based) -----------------
  int textRows() const { return height_ / kGlyphHeight; }
  int textCols() const { return width_ / kGlyphWidth; }
  // Writes CP437 text from (row, col) in the colours given, whole cells with
  // their background, not clipped by the viewport; cut at the right edge.
  void writeText(int row, int col, std::string_view text, int fg, int bg);
  // Blanks the cells of rows top..bottom, columns left..right in colour bg
  // (they hold blanks afterwards).
  void clearText(int top, int left, int bottom, int right, int bg);
  // The text cell at (row, col) as last written, or null when the cell shows
  // graphics (never written, or drawn over since).
  const Cell* textCell(int row, int col) const;
  // Text of a row, columns 1..textCols(), blanks where no text is held.
  std::string textRow(int row) const;

 private:
  bool inView(int ax, int ay) const {
    return ax >= vpLeft_ && ax <= vpRight_ && ay >= vpTop_ && ay <= vpBottom_;
  }
  // Does the glyph cell with its top left at (ax, ay) reach into the viewport?
  bool meetsView(int ax, int ay) const {
    return ax + kGlyphWidth > vpLeft_ && ax <= vpRight_ && ay + kGlyphHeight > vpTop_ && ay <= vpBottom_;
  }
  void plotAbs(int ax, int ay, uint8_t c) {
    pixels_[static_cast<size_t>(ay) * width_ + ax] = c;
    touchRow(ay);
  }
  void touchRow(int y) {
    if (y < dirtyTop_) dirtyTop_ = y;
    if (y > dirtyBottom_) dirtyBottom_ = y;
  }
  void forgetText(int left, int top, int right, int bottom);
  void fillAbs(int left, int top, int right, int bottom, uint8_t c);

  int width_, height_;
  std::vector<uint8_t> pixels_;
  std::vector<Cell> cells_;
  std::vector<uint8_t> hasText_;
  std::vector<CanvasLabel> labels_;
  int dirtyTop_ = 0, dirtyBottom_ = -1;
  int vpLeft_ = 0, vpTop_ = 0, vpRight_ = 0, vpBottom_ = 0;
  int orgX_ = 0, orgY_ = 0;
  uint8_t color_ = 15;
  uint16_t pattern_ = 0xFFFF;
  int patternBit_ = 0;
  int curX_ = 0, curY_ = 0;
};

}  // namespace velor
