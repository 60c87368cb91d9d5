// Plot groups (plotgroup): polylines through nodepoints that the plot view
// draws with the elements, and the view's orientation angles; both live in
// the plot-group area of the FE model block, so they persist with the model.
#pragma once

#include "fem/fe_model.h"

namespace velor {

struct Session;

namespace plotblk {
// Group numbers, then ten internal node indexes per group (0 ends a list),
// then the three orientation angles (radians) where nodepoint 0's
// coordinates would stand.
using GroupNumber = blk::Table<int16_t, blk::PlotGroups::offset, 1, 64>;
using GroupNodes = blk::Table<int8_t, GroupNumber::end, 10, 64>;
using Angles = blk::Table<float, GroupNodes::end, 3, 1>;
static_assert(Angles::end == blk::PlotGroups::end);
static_assert(Angles::end == blk::NodeXYZ::offset, "the angles stand in the place of nodepoint 0");
constexpr int kMaxGroups = GroupNumber::entries;
constexpr int kMaxGroupNodes = GroupNodes::fields;
}  // namespace plotblk

// Number of plot groups recorded (clamped to the table).
int plotGroupCount(Session& s);
// Group number of group k and its internal node j (0 = none).
int plotGroupNumber(FeModel& m, int k);
int plotGroupNode(FeModel& m, int j, int k);
// Node count of group k: the place of its last non-zero node.
int plotGroupLength(FeModel& m, int k);
// Orientation angle k (1..3) in radians.
blk::Ref<float> plotAngle(FeModel& m, int k);

}  // namespace velor
