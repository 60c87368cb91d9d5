// Force diagrams in the plot view: one internal-force component of every
// member drawn beside it, perpendicular to it on the screen, hatched,
// scaled so that the largest value of the picture takes a fixed depth, with
// the values written at the member's ends and at its extremes.  Pure
// drawing on a canvas: the caller projects the members.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/vector_picture.h"

namespace velor {

struct DiagramMember {
  int h1 = 0, v1 = 0, h2 = 0, v2 = 0;  // the member's ends on the screen
  std::vector<double> t;               // places 0 .. 1 along it, rising
  std::vector<double> value;           // the component at each place
  std::vector<size_t> marks;           // places whose value is written
  // +1: positive values on the left of the member seen from its first
  // node on the screen; -1: on the right.
  int side = 1;
};

// The largest magnitude over all members (0 when every value is 0).
double largestValue(const std::vector<DiagramMember>& members);

// Draws every member's diagram in `colour`: the outline at a distance
// value / largest * depth pixels from the member, hatched between the two,
// and the marked values in the canvas font.
void drawDiagrams(Canvas& c, const std::vector<DiagramMember>& members, int depth, int colour);
// The same through a plot pen, recorded under the layer "diagram" for the
// vector pictures; `c` is the canvas the pen draws into (for its picture
// edges).
void drawDiagrams(PlotPen& pen, const Canvas& c, const std::vector<DiagramMember>& members, int depth, int colour);

// The short text of a value written on a diagram ("-27.0", "5.43E+04").
std::string diagramValueText(double v);

}  // namespace velor
