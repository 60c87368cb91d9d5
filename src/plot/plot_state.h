// State of the plot view that outlives one `plot` command.
#pragma once

#include <functional>
#include <memory>

#include "graphics/plot_display.h"

namespace velor {

struct Session;
class PlotPen;
struct PlotScene;

struct PlotState {
  // Once no picture could be made, every later `plot` refuses at once.
  bool graphicsUnavailable = false;
  // Chooses the display of the next `plot` (tests put a recording display
  // here); empty: makePlotDisplay on the session's console.
  std::function<std::unique_ptr<PlotDisplay>(Session&)> makeDisplay;
  // A further layer drawn over the model at every redraw, in the class
  // `diagram` of an exported picture (member force diagrams): the pen is
  // set to that layer; the scene tells where model points land.  Empty:
  // nothing.
  std::function<void(PlotPen& pen, const PlotScene& scene)> drawDiagram;
};

}  // namespace velor
