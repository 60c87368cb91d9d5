#include "graphics/plot_display_braille.h"

#include <algorithm>


namespace velor {

std::vector<BrailleViewCell> brailleView(const Canvas& c, int termRows) {
  const int cols = std::min(c.textCols(), kScreenCols);
  const int canvasRows = c.textRows();
  const int rows = std::clamp(termRows, 1, canvasRows);
  const int gh = Canvas::kGlyphHeight, gw = Canvas::kGlyphWidth;
  // Text cells are shown as characters: their pixels must not appear a
  // second time as dots (on a short terminal they would land on other rows).
  std::vector<uint8_t> pixels(c.row(0), c.row(0) + static_cast<size_t>(c.width()) * c.height());
  for (int r = 1; r <= canvasRows; ++r)
    for (int k = 1; k <= c.textCols(); ++k)
      if (c.textCell(r, k))
        for (int y = (r - 1) * gh; y < r * gh; ++y)
          std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * c.width() + (k - 1) * gw, gw, 0);
  const IndexRaster raster{pixels.data(), c.width(), c.height(), c.width()};
  std::vector<BrailleViewCell> view(static_cast<size_t>(rows) * cols);
  auto fill = [&](int firstRow, int nRows, int y0, int h) {
    auto cells = reduceToBraille(raster, 0, y0, cols * Canvas::kGlyphWidth, h, cols, nRows, 0);
    for (int r = 0; r < nRows; ++r)
      for (int k = 0; k < cols; ++k) {
        const BrailleCell& b = cells[static_cast<size_t>(r) * cols + k];
        auto& v = view[static_cast<size_t>(firstRow + r) * cols + k];
        v.dots = b.dots;
        v.colour = b.colour;
      }
  };
  if (rows == canvasRows) {
    fill(0, rows, 0, rows * gh);
  } else {
    fill(0, 1, 0, gh);
    if (rows > 1) fill(1, rows - 1, gh, c.height() - gh);
  }
  for (int r = 1; r <= rows; ++r)
    for (int k = 1; k <= cols; ++k)
      if (const Cell* t = c.textCell(r, k)) {
        auto& v = view[static_cast<size_t>(r - 1) * cols + (k - 1)];
        v.text = true;
        v.cell = *t;
        v.dots = 0;
        v.colour = 0;
      }
  return view;
}

void BrailleDisplay::draw(const Canvas& c, bool whole) {
  const int rows = std::min(term_.terminalLines(), c.textRows());
  std::vector<BrailleViewCell> view = brailleView(c, rows);
  const int cols = std::min(c.textCols(), kScreenCols);
  if (whole || shown_.size() != view.size()) {
    term_.eraseHeld();
    shown_.assign(view.size(), BrailleViewCell{true, Cell{}, 0, 0});
    whole = true;
  }
  // Only what changed goes to the terminal (curses sends the difference of
  // what it is given, but giving it less is cheaper still).
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k) {
      const size_t i = static_cast<size_t>(r) * cols + k;
      const BrailleViewCell& v = view[i];
      if (!whole && v == shown_[i]) continue;
      if (v.text)
        term_.putCell(r + 1, k + 1, v.cell);
      else if (v.dots == 0)
        term_.putCell(r + 1, k + 1, Cell{' ', 7, 0, 0});
      else
        term_.putBraille(r + 1, k + 1, v.dots, v.colour, 0);
    }
  shown_ = std::move(view);
  term_.showHeld();
}

}  // namespace velor
