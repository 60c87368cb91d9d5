/*
 * Gives the plot view a display that only reads keys.
 */
#include "console/plot_display.h"

namespace velor {

// The display keeps a reference: con must outlive it.
std::unique_ptr<PlotDisplay> makePlotDisplay(Console& con) {
  return std::make_unique<KeysOnlyDisplay>(con);
}

}  // namespace velor
