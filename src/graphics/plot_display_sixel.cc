#include "graphics/plot_display_sixel.h"

#include <algorithm>

#include "graphics/sixel.h"

namespace velor {

void SixelDisplay::draw(const Canvas& c, bool whole) {
  int top = 0, bottom = c.height() - 1;
  out_.clear();
  const int lines = term_.terminalLines();
  const int pixelHeight = term_.terminalPixelHeight();
  const int cellHeight = lines > 0 && pixelHeight > 0 ? pixelHeight / lines : 0;
  int startRow = 0;
  if (whole) {
    // The screen around the picture in the picture's black.
    out_ += "\x1b[0;40m\x1b[H\x1b[2J";
  } else {
    if (c.dirtyTop() > c.dirtyBottom()) return;
    // A picture starts at a text cell: from the text row that holds the
    // first changed pixel row, when the cell height is known.
    if (cellHeight > 0) {
      startRow = std::max(c.dirtyTop(), 0) / cellHeight;
      top = startRow * cellHeight;
    }
    bottom = std::min(c.dirtyBottom(), c.height() - 1);
  }
  // A picture that reached the last line would scroll the screen: it stops
  // one line short (a terminal too small shows the top of the picture).
  if (cellHeight > 0) bottom = std::min(bottom, (lines - 1) * cellHeight - 1);
  if (bottom < top) return;
  out_ += "\x1b[" + std::to_string(startRow + 1) + ";1H";
  std::array<SixelColour, 16> palette{};
  for (int k = 0; k < 16; ++k) palette[k] = SixelColour{kCanvasPalette[k].r, kCanvasPalette[k].g, kCanvasPalette[k].b};
  encodeSixel(IndexRaster{c.row(0), c.width(), c.height(), c.width()}, top, bottom - top + 1, palette, out_);
  // Curses takes the terminal to be in its plain colours between updates.
  out_ += "\x1b[0m";
  term_.writeRaw(out_);
}

}  // namespace velor
