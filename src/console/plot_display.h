// Where the plot view's raster is shown and where its keys come from.  The
// plot view draws into a Canvas and hands it to a PlotDisplay after every
// change; the display puts it on a screen (or nowhere) and reads the keys.
#pragma once

#include <memory>
#include <optional>

#include "console/canvas.h"
#include "console/console.h"

namespace velor {

class PlotDisplay {
 public:
  virtual ~PlotDisplay() = default;
  // Shows the picture as it stands.  A display may redraw only the canvas's
  // dirty rows; the caller clears them afterwards.
  virtual void show(const Canvas& c) = 0;
  // A PC key; nothing when the input has ended or the display was lost.
  virtual std::optional<Key> readKey() = 0;
  // Gives the screen back to the text console.
  virtual void leave() = 0;
};

// The display the plot view uses on this console.
std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con);

// A display that draws nothing and reads the keys from the console (the
// scripted headless input, or a terminal without any graphics display).
class KeysOnlyDisplay : public PlotDisplay {
 public:
  explicit KeysOnlyDisplay(Console& con) : con_(con) {}
  void show(const Canvas&) override {}
  std::optional<Key> readKey() override { return con_.readKey(); }
  void leave() override {}

 private:
  Console& con_;
};

}  // namespace velor
