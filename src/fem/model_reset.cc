#include "fem/model_reset.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/member_load_commands.h"
#include "fem/provenance.h"
#include "matrix/library.h"

namespace velor {

namespace {

constexpr int kOrderDof = 1, kNewForce = 3, kNewBc = 4, kNdspace = 5, kResetVelor = 6;

// True only when both sides agree: slot 3 names matrix m, and directory entry m names slot 3. The
// test m > 0 comes first because m is used as an index.
bool modelInSlot3(Session& s) {
  const int m = locateFeModel(s);
  return m > 0 && s.lib.slot[3].mat == m && s.lib.dir[m].slot == 3;
}

int newForce(Session& s) {
  FeState& fe = s.fe;
  fe.vectorsSet = false;
  if (openFeModel(s)) return 1;
  FeModel m(s);
  for (int k = 1; k <= blk::kMaxEntries; ++k) {
    m.loadNode(k) = 0;
    for (int d = 1; d <= 6; ++d) m.loadValue(d, k) = 0.0f;
  }
  for (int k = 1; k <= blk::kMaxElemLoads; ++k) {
    m.elemLoadElem(k) = 0;
    for (int j = 1; j <= 18; ++j) m.elemLoadValue(j, k) = 0.0f;
  }
  fe.loadCount() = 0;
  fe.elemLoadCount() = 0;
  // The shapes of the member loads go with the end loads they made.
  shapes::clear(m);
  if (s.ctl.slashPos > 0) {
    for (int i = s.lib.matCount; i >= 1; --i)
      if (s.lib.dir[i].attr == attr::kLoadVector) deleteMatrix(s, i);
  }
  return saveFeModel(s);
}

// Besides vectorsSet this drops dofsNumbered, since the split into free and constrained equations
// depends on the conditions being removed.
int newBc(Session& s) {
  FeState& fe = s.fe;
  fe.dofsNumbered = false;
  fe.vectorsSet = false;
  if (openFeModel(s)) return 1;
  FeModel m(s);
  for (int k = 1; k <= blk::kMaxEntries; ++k) {
    m.bcNode(k) = 0;
    for (int d = 1; d <= 6; ++d) {
      m.bcGiven(d, k) = 0;
      m.bcValue(d, k) = 0.0f;
    }
  }
  fe.bcCount() = 0;
  return saveFeModel(s);
}

int orderDof(Session& s) {
  FeState& fe = s.fe;
  ControlRecord& c = s.ctl;
  fe.dofsNumbered = false;
  if (c.nNames > 0) {
    const ErrorMark before = errorMark(s);
    fe.dofOrder.fill(0);
    int place = 0;
    for (int w = 1; w <= c.nNames; ++w) {
      const std::string word = c.argNames[w].str();
      const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(word.empty() ? ' ' : word[0])));
      const char b = static_cast<char>(std::tolower(static_cast<unsigned char>(word.size() > 1 ? word[1] : ' ')));
      int code = 0;
      if ((a == 'd' || a == 'r') && b >= 'x' && b <= 'z') code = (a == 'd' ? 1 : 4) + (b - 'x');
      if (code == 0) {
        raiseError(s, err::kOrderDofWords);
        continue;
      }
      if (place < 12) fe.dofOrder[++place] = static_cast<int8_t>(code);
    }
    // A single list of at most six serves both the free and the
    // constrained equations.
    if (place <= 6)
      for (int k = 1; k <= 6; ++k) fe.dofOrder[6 + k] = fe.dofOrder[k];
    fe.dofOrderCount = 6;
    fe.directionFirst = true;
    return errorQueued(s, before) ? 1 : 0;
  }
  int order[7] = {0, 1, 2, 3, 4, 5, 6};
  if (c.slashPos > 0)
    for (int k = 1; k <= 6; ++k) order[k] = 7 - k;
  if (c.nInts == 6) {
    for (int k = 1; k <= 6; ++k) {
      if (c.argInts[k] < 1 || c.argInts[k] > 6) return raiseError(s, err::kOrderDofWords);
      order[k] = c.argInts[k];
    }
  }
  for (int k = 1; k <= 6; ++k) fe.dofOrder[k] = fe.dofOrder[6 + k] = static_cast<int8_t>(order[k]);
  fe.dofOrderCount = 6;
  fe.directionFirst = true;
  return 0;
}

int ndSpace(Session& s) {
  FeState& fe = s.fe;
  ControlRecord& c = s.ctl;
  const int old = fe.ndspace();
  if (c.nInts == 0 && c.nNames == 0) {
    // On the screen and in the print file, so that a command-file run
    // keeps the answer too.
    const std::string line = fmt::format("(' nDspace: Computational Space is',I3,'-D')", old);
    c.cmdLine.set(line);
    scrollAndShow(s);
    printText(s, line);
    return 0;
  }
  std::string word = c.nNames > 0 ? c.argNames[1].str() : "";
  for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const int value = c.nInts > 0 ? c.argInts[1] : 0;
  int next;
  if (value == 4 || word == "grid")
    next = space::kGrid;
  else if (value < 1 || value > 4)
    return raiseError(s, err::kSpaceNumber);
  else
    next = value;
  // Naming the space in use discards the model too: a command file that
  // starts its model with ndspace never merges it with the one before.
  if (next == space::kGrid)
    printf77(s, "(' Change from',I3,'-D space to Grid space.')", old);
  else if (old == space::kGrid)
    printf77(s, "(' Change Grid space to',I3,'-D space.')", next);
  else
    printf77(s, "(' Change from',I3,'-D space to',I3,'-D space.')", old, next);
  // The model belongs to the old space: it goes, with every matrix made
  // from it.
  if (const int m = locateFeModel(s); m != 0) {
    c.feInitialised = false;
    deleteMatrix(s, m);
    fe.modelMatrix() = 0;
    for (int i = s.lib.matCount; i >= 1; --i)
      if (s.lib.dir[i].attr != 0) deleteMatrix(s, i);
  }
  clearModel(s);
  fe.ndspace() = static_cast<int16_t>(next);
  // Only this form changes the model: ndspace alone shows the space and a
  // space refused keeps it, and neither may make the results look older.
  provenance::noteModelChange(s, provenance::kAllParts);
  return 0;
}

}  // namespace

void clearModel(Session& s) {
  FeState& fe = s.fe;
  if (modelInSlot3(s)) {
    FeModel m(s);
    m.clearTable<blk::ElemNumber>();
    m.clearTable<blk::NodeNumber>();
    m.clearTable<blk::MatNumber>();
    m.clearTable<blk::GeoNumber>();
    m.clearMaps();
  }
  const int16_t spaceCode = fe.ndspace(), number = fe.modelMatrix();
  for (int k = 0; k <= 16; ++k) fe.counts[k] = 0;
  fe.plotGroupCount() = 0;
  fe.ndspace() = spaceCode;
  fe.modelMatrix() = number;
  fe.mnfem = 0;
  fe.modelReplaced();
  s.ctl.feInitialised = false;
}

void resetVelor(Session& s) {
  Library& lib = s.lib;
  for (auto& e : lib.dir) e = MatEntry{};
  lib.matCount = 0;
  // The directory is empty, so no record is in use any more.
  lib.recsInUse = 0;
  lib.newRows = lib.newCols = 0;
  for (int k = 1; k <= 4; ++k) {
    lib.slot[k] = Slot{};
    lib.found[k] = -1;
    lib.argName[k].clear();
  }
  lib.rowMask.fill(0);
  lib.colMask.fill(0);
  FeState& fe = s.fe;
  fe.modelMatrix() = 0;
  s.ctl.feInitialised = false;
  fe.ndspace() = space::k2D;
  // The DOF order chosen by orderdof is a setting, not part of the model:
  // it stays for the next model.
  clearModel(s);
}

int cmdModelReset(Session& s) {
  switch (s.ctl.cmdVariant) {
    case kOrderDof:
      return orderDof(s);
    case kNewForce:
      return newForce(s);
    case kNewBc:
      return newBc(s);
    case kNdspace:
      return ndSpace(s);
    case kResetVelor:
      resetVelor(s);
      return 0;
    // An unlisted variant does nothing and reports success.
    default:
      return 0;
  }
}

}  // namespace velor
