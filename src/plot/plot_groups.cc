/*
 * Stores numbered groups of nodes in the model for the plot view, and gives access to the view's
 * angles kept there. The command sorts the integers of its line into a group number and nodes,
 * checks the limits, and only then appends a group. Readers go through the small accessors, which
 * count groups and places from 1.
 */
#include "plot/plot_groups.h"

#include <algorithm>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "fem/command_args.h"
#include "fem/fe_store.h"

namespace velor {

int plotGroupCount(Session& s) { return std::clamp<int>(s.fe.plotGroupCount(), 0, plotblk::kMaxGroups); }

int plotGroupNumber(FeModel& m, int k) { return m.at<plotblk::GroupNumber>(k); }

int plotGroupNode(FeModel& m, int j, int k) { return m.at<plotblk::GroupNodes>(j, k); }

// The last place in use, not the number of nodes: places 4, 0, 7 give 3, because a node that was
// not found leaves a 0 in between.
int plotGroupLength(FeModel& m, int k) {
  int last = 0;
  for (int j = 1; j <= plotblk::kMaxGroupNodes; ++j)
    if (plotGroupNode(m, j, k) != 0) last = j;
  return last;
}

blk::Ref<float> plotAngle(FeModel& m, int k) { return m.at<plotblk::Angles>(k, 1); }

int cmdPlotGroup(Session& s) {
  using namespace fearg;
  if (requireFeModel(s)) return 1;
  if (nInts(s) < 3) return raiseError(s, err::kPlotGroupFewIntegers);

  // Keyword form: I or # before the group number, N before the node run.
  int numberArg = 1, firstNode = 0, lastNode = -1;
  for (int k = 1; k <= nNames(s); ++k) {
    const char c = nameChar(s, k, 0);
    const int i = intAfter(s, nameTok(s, k));
    if (i == 0) continue;
    if (c == '#' || c == 'I') {
      numberArg = i;
    } else if (c == 'N') {
      // The run goes on while integers follow each other directly; a word between them ends it, so
      // N 4 5 I 2 takes 4 and 5.
      firstNode = lastNode = i;
      while (lastNode < nInts(s) && intTok(s, lastNode + 1) == intTok(s, lastNode) + 1) ++lastNode;
    }
  }
  int nodes[kMaxInts + 1];
  int nNodes = 0;
  if (firstNode != 0) {
    for (int k = firstNode; k <= lastNode; ++k)
      if (k != numberArg) nodes[nNodes++] = intArg(s, k);
  } else {
    // Plain form (or only a group-number word): every other integer is a node.
    for (int k = 1; k <= nInts(s); ++k)
      if (k != numberArg) nodes[nNodes++] = intArg(s, k);
  }
  // Both limits are tested before the count goes up, so a refused line adds no group.
  if (nNodes > plotblk::kMaxGroupNodes) return raiseError(s, err::kPlotGroupNodes);
  if (s.fe.plotGroupCount() >= plotblk::kMaxGroups) return raiseError(s, err::kPlotGroupsFull);

  FeModel m(s);
  const int g = ++s.fe.plotGroupCount();
  m.at<plotblk::GroupNumber>(g) = static_cast<int16_t>(intArg(s, numberArg));
  // Unused places must be 0, since plotGroupLength relies on it.
  for (int j = 1; j <= plotblk::kMaxGroupNodes; ++j) m.at<plotblk::GroupNodes>(j, g) = 0;
  for (int j = 1; j <= nNodes; ++j) {
    if (findNodepoint(s, nodes[j - 1])) continue;  // the place stays 0
    m.at<plotblk::GroupNodes>(j, g) = static_cast<int8_t>(s.fe.foundNode);
  }
  return errorQueued(s) ? 1 : 0;
}

}  // namespace velor
