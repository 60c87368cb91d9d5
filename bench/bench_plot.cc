// The plot view of a space frame of 64 nodepoints (4 x 4 x 4, 144 beams):
// entering the view (the text tables, the plot element list, the geometry
// and the empty view), one redraw of the perspective view turned 30 degrees
// about z (key T: projection, lines, markers, menu), the perspective view
// with the tripod (what the orientation dialog draws), and writing the
// picture as a PNG file.  Reports the median and best of the runs in
// milliseconds.
//   bench_plot [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/plot_display.h"
#include "core/test_harness.h"
#include "plot/plot_view.h"
#include "graphics/png_export.h"
#include "timing.h"

namespace {

using namespace velor;

// Draws nothing, so that only the view's own work is timed; every key it
// is asked for is Q (what closes the orientation dialog).
class NoDisplay : public PlotDisplay {
 public:
  void show(const Canvas&) override {}
  std::optional<Key> readKey() override { return Key{scan::forChar('q'), 'Q'}; }
  void leave() override {}
};

std::string spaceFrame() {
  std::ostringstream out;
  out << "ndspace 3\n";
  auto node = [](int i, int j, int k) { return 1 + i + 4 * j + 16 * k; };
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        out << "nodepoint " << node(i, j, k) << " " << 5 * i << ".0 " << 4 * j << ".0 " << 3 * k << ".0\n";
  out << "material 1 2.1E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n";
  int e = 0;
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        if (i < 3) out << "beam2 " << ++e << " 1 1 " << node(i, j, k) << " " << node(i + 1, j, k) << "\n";
        if (j < 3) out << "beam2 " << ++e << " 1 1 " << node(i, j, k) << " " << node(i, j + 1, k) << "\n";
        if (k < 3) out << "beam2 " << ++e << " 1 1 " << node(i, j, k) << " " << node(i, j, k + 1) << "\n";
      }
  return out.str();
}

void report(const char* what, const Timing& t) {
  std::printf("%-44s median %8.3f ms, best %8.3f ms\n", what, t.median, t.best);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  testing::TestSession t;
  // The frame, then the angles through the plot line itself (30 degrees
  // about z), leaving the view at once.
  t.keys("Q\n");
  t.run(spaceFrame() + "plot 30.0 0.0 0.0\n");

  NoDisplay display;
  Canvas canvas(640, 480);
  const PlotDisplacements none;
  std::unique_ptr<PlotView> view;
  report("entering the view (64 nodes, 144 beams)", timeRuns(runs, [&] {
           view.reset();
           view = std::make_unique<PlotView>(t.s, display, canvas, none);
           view->start();
         }));
  report("redraw: perspective view (key T)", timeRuns(runs, [&] { view->handleKey(Key{scan::forChar('t'), 'T'}); }));
  report("orientation dialog closed: view with tripod", timeRuns(runs, [&] {
           view->handleKey(Key{scan::forChar('o'), 'O'});
         }));
  view->handleKey(Key{scan::forChar('t'), 'T'});
  const std::string dir = t.dir();
  int n = 0;
  std::uintmax_t bytes = 0;
  report("writing the picture as PNG", timeRuns(runs, [&] {
           const std::string path = dir + "/bench" + std::to_string(n++ % 4) + ".png";
           std::filesystem::remove(path);
           if (const std::string why = writeCanvasPng(canvas, path); !why.empty()) {
             std::fprintf(stderr, "bench_plot: %s\n", why.c_str());
             std::exit(1);
           }
           bytes = std::filesystem::file_size(path);
         }));
  std::printf("(PNG of 640 x 480: %ju bytes)\n", bytes);
  return 0;
}
