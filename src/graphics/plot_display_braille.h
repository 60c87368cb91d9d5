// The plot view on any other terminal: the raster as braille characters
// (2 x 4 dots a cell) in the canvas colours, with the canvas's text cells
// (menu bar, data panel) and its labels as real characters.
#pragma once

#include <optional>
#include <vector>

#include "graphics/braille.h"
#include "graphics/terminal_picture_display.h"

namespace velor {

// One terminal cell of the braille view: a text character (CP437, in its
// colours) or a braille pattern in a colour on black.
struct BrailleViewCell {
  bool text = false;
  Cell cell;         // when text
  uint8_t dots = 0;  // otherwise
  uint8_t colour = 0;
  bool operator==(const BrailleViewCell& o) const {
    return text == o.text && dots == o.dots && colour == o.colour && cell.ch == o.cell.ch &&
           cell.fg == o.cell.fg && cell.bg == o.cell.bg;
  }
};

// How the view lies on a terminal of rows x cols cells: the canvas's menu
// row on row 1 and its right-hand side columns (the data panel) at their
// own size, the picture between them scaled to fill the room, the same
// number of dots a pixel across and down (so it keeps its aspect).
constexpr int kBrailleSideCols = 13;  // canvas text columns right of the picture
constexpr int kMaxBrailleRows = 500, kMaxBrailleCols = 1000;
struct BrailleLayout {
  int rows = 0, cols = 0;   // the terminal's cells used (bounded)
  int side = 0;             // canvas columns shown at their own size on the right
  double scale = 0;         // braille dots per canvas pixel
  int pictureCols = 0, pictureRows = 0;  // cells of the picture, from row 2, column 1
};
BrailleLayout brailleLayout(const Canvas& c, int termRows, int termCols);

// The cells of the view (rows x cols, row by row): text cells of the canvas
// as characters (menu row, panel; a text cell in the picture at the cell
// where its middle falls), the picture's drawn glyphs (axis letters,
// numbers) as characters too, everything else as braille dots.  The panel's
// rows below the terminal are not shown.
std::vector<BrailleViewCell> brailleView(const Canvas& c, int termRows, int termCols);

class BrailleDisplay : public TerminalPictureDisplay {
 public:
  explicit BrailleDisplay(TerminalConsole& term) : TerminalPictureDisplay(term) {}

 private:
  void draw(const Canvas& c, bool whole) override;
  void forget() override { shown_.clear(); }

  std::vector<BrailleViewCell> shown_;
};

}  // namespace velor
