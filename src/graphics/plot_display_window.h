// The plot view in a desktop window (SDL2): the raster at an integer scale,
// keys from the window; closing the window counts as Esc.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "graphics/picture_window.h"
#include "graphics/plot_display.h"

namespace velor {

class WindowDisplay : public PlotDisplay {
 public:
  WindowDisplay(std::unique_ptr<PictureWindow> window, Console& con, PlotDisplayChoice& choice)
      : window_(std::move(window)), con_(con), choice_(choice) {}
  void show(const Canvas& c) override;
  std::optional<Key> readKey() override;
  void leave() override;

 private:
  void gone(PictureWindow::Event why);

  std::unique_ptr<PictureWindow> window_;
  Console& con_;  // the text console: a stop asked for there ends the wait for keys
  PlotDisplayChoice& choice_;
  bool shownOnce_ = false;
  bool gone_ = false;
  int escapes_ = 0;
};

// Opens the window for a 640 x 480 canvas beside the text console con;
// nothing, with the reason in why, when it cannot be opened.
std::unique_ptr<PlotDisplay> openWindowDisplay(Console& con, PlotDisplayChoice& choice, std::string& why);

}  // namespace velor
