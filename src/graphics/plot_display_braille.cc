#include "graphics/plot_display_braille.h"

#include <algorithm>
#include <cmath>

#include "graphics/font8x16.h"

namespace velor {

BrailleLayout brailleLayout(const Canvas& c, int termRows, int termCols) {
  BrailleLayout l;
  l.rows = std::clamp(termRows, 1, kMaxBrailleRows);
  l.cols = std::clamp(termCols, 1, kMaxBrailleCols);
  l.side = std::min(kBrailleSideCols, c.textCols() - 1);
  const int pw = (c.textCols() - l.side) * Canvas::kGlyphWidth;
  const int ph = std::max(c.height() - Canvas::kGlyphHeight, 1);
  const int availCols = std::max(1, l.cols - l.side), availRows = std::max(1, l.rows - 1);
  // Dots a pixel: the same across and down, so that the picture keeps its
  // aspect (2 x 4 dots in a cell about twice as high as wide).
  l.scale = std::min(2.0 * availCols / pw, 4.0 * availRows / ph);
  l.pictureCols = std::clamp(static_cast<int>(std::lround(pw * l.scale / 2)), 1, availCols);
  l.pictureRows = std::clamp(static_cast<int>(std::lround(ph * l.scale / 4)), 1, availRows);
  return l;
}

std::vector<BrailleViewCell> brailleView(const Canvas& c, int termRows, int termCols) {
  const BrailleLayout l = brailleLayout(c, termRows, termCols);
  const int gh = Canvas::kGlyphHeight, gw = Canvas::kGlyphWidth;
  const int canvasRows = c.textRows(), canvasCols = c.textCols();
  const int pictureTextCols = canvasCols - l.side;  // canvas text columns of the picture
  // Text cells and labels are shown as characters: their pixels must not
  // appear a second time as dots.
  std::vector<uint8_t> pixels(c.row(0), c.row(0) + static_cast<size_t>(c.width()) * c.height());
  for (int r = 1; r <= canvasRows; ++r)
    for (int k = 1; k <= canvasCols; ++k)
      if (c.textCell(r, k))
        for (int y = (r - 1) * gh; y < r * gh; ++y)
          std::fill_n(pixels.begin() + static_cast<ptrdiff_t>(y) * c.width() + (k - 1) * gw, gw, 0);
  for (const CanvasLabel& lab : c.labels()) {
    const auto& glyph = kFont8x16[lab.ch];
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        const int px = lab.x + x, py = lab.y + y;
        if (((glyph[y] >> (7 - x)) & 1) && px >= 0 && py >= 0 && px < c.width() && py < c.height())
          pixels[static_cast<size_t>(py) * c.width() + px] = 0;
      }
  }
  const IndexRaster raster{pixels.data(), c.width(), c.height(), c.width()};
  std::vector<BrailleViewCell> view(static_cast<size_t>(l.rows) * l.cols);
  auto cellAt = [&](int row, int col) -> BrailleViewCell* {
    if (row < 1 || row > l.rows || col < 1 || col > l.cols) return nullptr;
    return &view[static_cast<size_t>(row - 1) * l.cols + (col - 1)];
  };
  // Pixels of the rectangle x0, y0, w, h as cols x rows cells from (row, col).
  auto fill = [&](int row, int col, int nCols, int nRows, int x0, int y0, int w, int h) {
    auto cells = reduceToBraille(raster, x0, y0, w, h, nCols, nRows, 0);
    for (int r = 0; r < nRows; ++r)
      for (int k = 0; k < nCols; ++k)
        if (BrailleViewCell* v = cellAt(row + r, col + k)) {
          const BrailleCell& b = cells[static_cast<size_t>(r) * nCols + k];
          v->dots = b.dots;
          v->colour = b.colour;
        }
  };
  // The menu row and the panel side keep their own cells; the picture
  // between them is scaled to the room there is.
  fill(1, 1, canvasCols, 1, 0, 0, canvasCols * gw, gh);
  fill(2, 1, l.pictureCols, l.pictureRows, 0, gh, pictureTextCols * gw, c.height() - gh);
  fill(2, l.pictureCols + 1, l.side, canvasRows - 1, pictureTextCols * gw, gh, l.side * gw, c.height() - gh);
  auto putText = [&](BrailleViewCell* v, const Cell& cell) {
    if (!v) return;
    v->text = true;
    v->cell = cell;
    v->dots = 0;
    v->colour = 0;
  };
  // Where a pixel of the picture is shown: the terminal cell (row, col).
  auto pictureCell = [&](int px, int py, int& row, int& col) {
    col = 1 + static_cast<int>(px * l.scale / 2);
    row = 2 + static_cast<int>(std::max(py - gh, 0) * l.scale / 4);
  };
  for (int r = 1; r <= canvasRows; ++r)
    for (int k = 1; k <= canvasCols; ++k) {
      const Cell* t = c.textCell(r, k);
      if (!t) continue;
      if (r == 1) {
        putText(cellAt(1, k), *t);
      } else if (k > pictureTextCols) {
        putText(cellAt(r, l.pictureCols + (k - pictureTextCols)), *t);
      } else {
        int row, col;
        pictureCell((k - 1) * gw + gw / 2, (r - 1) * gh + gh / 2, row, col);
        putText(cellAt(row, col), *t);
      }
    }
  // Labels in the picture as characters at their places; a text (glyphs
  // side by side on one line, words a few blanks apart) stays whole in the
  // next cells, blanks included, and moves left as a whole where it would
  // pass the picture's right edge: placed word by word in a picture smaller
  // than the canvas, a word would overwrite the last digits of the one
  // before, and a text at the right edge would lose its end.
  constexpr int kBlanksInAText = 4;
  const std::vector<CanvasLabel>& labels = c.labels();
  auto inPicture = [&](const CanvasLabel& lab) { return lab.y + gh / 2 >= gh && lab.x < pictureTextCols * gw; };
  auto follows = [&](const CanvasLabel& before, const CanvasLabel& lab) {
    const int dx = lab.x - before.x;
    return before.y == lab.y && dx > 0 && dx % gw == 0 && dx / gw <= kBlanksInAText + 1;
  };
  for (size_t first = 0; first < labels.size();) {
    if (!inPicture(labels[first])) {
      ++first;
      continue;
    }
    size_t end = first + 1;
    while (end < labels.size() && inPicture(labels[end]) && follows(labels[end - 1], labels[end])) ++end;
    const CanvasLabel& head = labels[first];
    const int length = (labels[end - 1].x - head.x) / gw + 1;
    int row, col;
    pictureCell(head.x + gw / 2, head.y + gh / 2, row, col);
    if (col + length - 1 > l.pictureCols) col = std::max(1, l.pictureCols - length + 1);
    for (int k = 0; k < length && col + k <= l.pictureCols; ++k) putText(cellAt(row, col + k), Cell{' ', head.colour, 0, 0});
    for (size_t i = first; i < end; ++i) {
      const int at = col + (labels[i].x - head.x) / gw;
      if (at <= l.pictureCols) putText(cellAt(row, at), Cell{labels[i].ch, labels[i].colour, 0, 0});
    }
    first = end;
  }
  return view;
}

void BrailleDisplay::draw(const Canvas& c, bool whole) {
  const BrailleLayout l = brailleLayout(c, term_.terminalLines(), term_.terminalColumns());
  const int rows = l.rows, cols = l.cols;
  std::vector<BrailleViewCell> view = brailleView(c, rows, cols);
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
