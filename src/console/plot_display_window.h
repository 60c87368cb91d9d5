// The plot view in a desktop window (SDL2): the raster at an integer scale,
// keys from the window; closing the window counts as Esc.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/picture_window.h"
#include "console/plot_display.h"

namespace velor {

class WindowDisplay : public PlotDisplay {
 public:
  WindowDisplay(std::unique_ptr<PictureWindow> window, PlotDisplayChoice& choice)
      : window_(std::move(window)), choice_(choice) {}
  void show(const Canvas& c) override;
  std::optional<Key> readKey() override;
  void leave() override;

 private:
  void gone(PictureWindow::Event why);

  std::unique_ptr<PictureWindow> window_;
  PlotDisplayChoice& choice_;
  bool shownOnce_ = false;
  bool gone_ = false;
  int escapes_ = 0;
};

// Opens the window for a 640 x 480 canvas; nothing, with the reason in why,
// when it cannot be opened.
std::unique_ptr<PlotDisplay> openWindowDisplay(PlotDisplayChoice& choice, std::string& why);

}  // namespace velor
