// The plot view on a terminal that speaks the kitty graphics protocol: the
// whole raster as a PNG picture at the top left, sent again on every change.
#pragma once

#include <string>

#include "graphics/terminal_picture_display.h"

namespace velor {

// The cells a picture of width x height pixels takes on a terminal of
// cols x lines cells and pxWidth x pxHeight pixels: 0 x 0 (its own size)
// when it fits there or the pixel size is not told, else the largest
// number of cells that holds it shrunk with its aspect kept.
struct KittyCells {
  int cols = 0, rows = 0;
};
KittyCells kittyCellsFor(int width, int height, int cols, int lines, int pxWidth, int pxHeight);

class KittyDisplay : public TerminalPictureDisplay {
 public:
  explicit KittyDisplay(TerminalConsole& term) : TerminalPictureDisplay(term) {}

 private:
  void draw(const Canvas& c, bool whole) override;
  void forget() override;

  std::string png_, out_;
  int shown_ = 0;  // the image on the terminal (1 or 2), 0 none
};

}  // namespace velor
