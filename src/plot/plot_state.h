// State of the plot view and its plot groups.
#pragma once

namespace velor {

struct PlotState {};

}  // namespace velor
