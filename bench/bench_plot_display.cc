// Showing one full plot picture: encoding the 640 x 480 raster as sixel, as
// braille cells (the reduction and the characters sent), and one redraw of
// the whole picture in the SDL2 window (needs a display: run under Xvfb).
// Reports the median and best of the runs in milliseconds.
//   bench_plot_display [runs]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/picture_window.h"
#include "graphics/plot_display_braille.h"
#include "graphics/sixel.h"
#include "timing.h"

namespace {

using namespace velor;

// A busy picture: the menu bar and panel as text, a space frame of 8 x 8
// bays drawn as patterned lines in the viewport, markers at every node.
void drawPicture(Canvas& c) {
  c.clearAll();
  c.writeText(1, 1, "_  view/plot  [Xy Zx zY PERSPECTIVE Orientation]  [Element Nodepoint]  esc/Quit", 7, 0);
  for (int r = 2; r <= c.textRows(); ++r) c.writeText(r, 69, "  1.234E+01 ", 7, 0);
  c.setViewport(0, 16, 533, 478);
  c.setColor(7);
  c.setLinePattern(0x8889);
  auto at = [](int i, int j, int k, int& x, int& y) {
    double px = i * 50.0 - j * 18.0 + 60, py = 420 - k * 45.0 - j * 12.0;
    x = static_cast<int>(px);
    y = static_cast<int>(py);
  };
  for (int k = 0; k < 8; ++k)
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i) {
        int x0, y0, x1, y1;
        at(i, j, k, x0, y0);
        c.moveTo(x0, y0);
        at(i + 1, j, k, x1, y1);
        c.lineTo(x1, y1);
        c.moveTo(x0, y0);
        at(i, j, k + 1, x1, y1);
        c.lineTo(x1, y1);
        c.setPixel(x0, y0);
      }
  c.setLinePattern(0xFFFF);
  c.setColor(15);
  c.rectangle(0, 0, 533, 462);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  Canvas c;
  drawPicture(c);
  const IndexRaster raster{c.row(0), c.width(), c.height(), c.width()};

  std::array<SixelColour, 16> palette{};
  for (int k = 0; k < 16; ++k) palette[k] = SixelColour{kCanvasPalette[k].r, kCanvasPalette[k].g, kCanvasPalette[k].b};
  std::string sixel;
  Timing ts = timeRuns(runs, [&] {
    sixel.clear();
    encodeSixel(raster, 0, c.height(), palette, sixel);
  });
  std::printf("sixel   640 x 480, %zu bytes: median %.3f ms, best %.3f ms\n", sixel.size(), ts.median, ts.best);

  std::vector<char> text;
  Timing tb = timeRuns(runs, [&] {
    auto view = brailleView(c, 30, 80);
    text.clear();
    for (const auto& v : view) {
      if (v.text) {
        std::string_view g = cp437Glyph(v.cell.ch);
        text.insert(text.end(), g.begin(), g.end());
      } else {
        appendBrailleUtf8(text, v.dots);
      }
    }
  });
  std::printf("braille 80 x 30 cells, %zu bytes: median %.3f ms, best %.3f ms\n", text.size(), tb.median, tb.best);

  std::string why;
  std::array<uint32_t, 16> argb{};
  for (int k = 0; k < 16; ++k)
    argb[k] = (uint32_t{kCanvasPalette[k].r} << 16) | (uint32_t{kCanvasPalette[k].g} << 8) | kCanvasPalette[k].b;
  auto window = PictureWindow::open(c.width(), c.height(), argb, why);
  if (!window) {
    std::printf("window  skipped: %s\n", why.c_str());
    return 0;
  }
  Timing tw = timeRuns(std::min(runs, 50), [&] { window->show(raster, 0, c.height() - 1); });
  std::printf("window  one redraw at scale %d (sent, drawn, presented): median %.3f ms, best %.3f ms\n",
              window->scale(), tw.median, tw.best);
  return 0;
}
