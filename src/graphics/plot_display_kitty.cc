#include "graphics/plot_display_kitty.h"

#include <algorithm>

#include "graphics/kitty.h"
#include "graphics/png_export.h"

namespace velor {

KittyCells kittyCellsFor(int width, int height, int cols, int lines, int pxWidth, int pxHeight) {
  KittyCells cells;
  if (cols <= 0 || lines <= 0 || pxWidth <= 0 || pxHeight <= 0 || width <= 0 || height <= 0) return cells;
  const double cellW = static_cast<double>(pxWidth) / cols, cellH = static_cast<double>(pxHeight) / lines;
  const double f = std::min({1.0, pxWidth / static_cast<double>(width), pxHeight / static_cast<double>(height)});
  if (f >= 1.0) return cells;
  cells.cols = std::max(1, static_cast<int>(width * f / cellW));
  cells.rows = std::max(1, static_cast<int>(height * f / cellH));
  return cells;
}

void KittyDisplay::draw(const Canvas& c, bool whole) {
  if (!whole && c.dirtyTop() > c.dirtyBottom()) return;
  out_.clear();
  // The screen around the picture in the picture's black.
  if (whole) out_ += "\x1b[0;40m\x1b[H\x1b[2J";
  if (!encodeCanvasPng(c, png_).empty()) return;
  const KittyCells cells = kittyCellsFor(c.width(), c.height(), term_.terminalColumns(), term_.terminalLines(),
                                         term_.terminalPixelWidth(), term_.terminalPixelHeight());
  // The new picture goes up under its own number before the old one is
  // taken away, so that a redraw never shows an empty screen.
  const int id = shown_ == 1 ? 2 : 1;
  out_ += "\x1b[H";
  appendKittyPng(png_, id, cells.cols, cells.rows, out_);
  if (shown_ != 0) appendKittyDelete(shown_, out_);
  shown_ = id;
  // Curses takes the terminal to be in its plain colours between updates.
  out_ += "\x1b[0m";
  term_.writeRaw(out_);
}

void KittyDisplay::forget() {
  if (shown_ == 0) return;
  out_.clear();
  appendKittyDelete(shown_, out_);
  shown_ = 0;
  term_.writeRaw(out_);
}

}  // namespace velor
