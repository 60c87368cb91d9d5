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

// The cells of the view for a terminal of termRows rows (80 columns are
// used): with 30 rows or more one cell per canvas text cell (8 x 16 pixels,
// 4 x 4 per dot); with fewer, row 1 shows the canvas's first text row and
// rows 2..termRows share the pixel rows below it, while text cells keep
// their own rows (those below the terminal are not shown).
std::vector<BrailleViewCell> brailleView(const Canvas& c, int termRows);

class BrailleDisplay : public TerminalPictureDisplay {
 public:
  explicit BrailleDisplay(TerminalConsole& term) : TerminalPictureDisplay(term) {}

 private:
  void draw(const Canvas& c, bool whole) override;
  void forget() override { shown_.clear(); }

  std::vector<BrailleViewCell> shown_;
};

}  // namespace velor
