// setdof: which DOFs exist, the prescribed-displacement pass, constraints,
// and the equation numbers (free first, constrained after them).
// femassembl: the global stiffness, mass and geometric-stiffness matrices
// (or one of their partition blocks) built element by element through the
// equation numbers, with the point springs and masses.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "fem/analysis_support.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_model_file.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "matrix/library.h"
#include "matrix/submatrix.h"

namespace velor {

namespace {

using analysis::dofBit;
using Tables = ElementTables;

static_assert(kMaxEquations <= 127, "an equation number is one signed byte of the model block");
static_assert(kMaxEquations * kMaxEquations <= kWorkValues, "an assembled matrix fits one work array");
static_assert(kMaxEquations <= blk::GlobalU::entries, "U and F hold a value per equation");

// Users of one DOF are only counted to know that it exists; the count is
// kept below the byte's range.
constexpr int kMaxUseCount = 100;

void countUse(FeModel& m, int d, int n) {
  auto f = m.nodeDof(d, n);
  if (f < kMaxUseCount) f += 1;
}

// Exactly one node of the tie has its own coordinate system, or both have
// and their angles differ.
bool systemsDisagree(Session& s, FeModel& m, int n1, int n2) {
  const bool own1 = m.nodeFlags(n1) & nodeflag::kOwnSystem;
  const bool own2 = m.nodeFlags(n2) & nodeflag::kOwnSystem;
  if (own1 != own2) return true;
  if (!own1) return false;
  const int k1 = analysis::nodalEntryOfNode(m, s.fe, n1), k2 = analysis::nodalEntryOfNode(m, s.fe, n2);
  if (k1 == 0 || k2 == 0) return k1 != k2;
  float diff = 0.0f;
  for (int a = 1; a <= 3; ++a) diff += std::fabs(m.nodalSysAngle(a, k1) - m.nodalSysAngle(a, k2));
  return diff > s.ctl.tiny;
}

// Counting form of the tie rule for node n used by an element with DOF mask
// `mask`.  Returns 1 when the node has no tie record (error 21 queued).
int tieCount(Session& s, FeModel& m, int n, uint8_t mask) {
  const bool first = m.nodeFlags(n) & nodeflag::kTieFirst;
  const int k = analysis::tieRecordOf(m, s.fe, n, first);
  if (k == 0) {
    m.nodeFlags(n) |= nodeflag::kInError;
    return raiseError(s, err::kWindowPastMatrix);
  }
  const int n1 = analysis::validNode(s.fe, m.tie(1, k)), n2 = analysis::validNode(s.fe, m.tie(2, k));
  if (n1 == 0 || n2 == 0) return 0;
  if (systemsDisagree(s, m, n1, n2)) {
    m.nodeFlags(n1) |= nodeflag::kInError;
    m.nodeFlags(n2) |= nodeflag::kInError;
  }
  const uint8_t indep = static_cast<uint8_t>(n == n1 ? m.tie(3, k) : m.tie(4, k));
  const uint8_t tied = static_cast<uint8_t>(m.tie(5, k));
  for (int d = 1; d <= 7; ++d) {
    if ((indep & dofBit(d)) && (mask & dofBit(d))) countUse(m, d, n);
    if (tied & dofBit(d)) {
      m.nodeDof(d, n2) = 0;
      countUse(m, d, n1);
    }
  }
  return 0;
}

void tieNumber(Session& s, FeModel& m, int n) {
  const bool first = m.nodeFlags(n) & nodeflag::kTieFirst;
  const int k = analysis::tieRecordOf(m, s.fe, n, first);
  if (k == 0) return;
  const int n1 = analysis::validNode(s.fe, m.tie(1, k)), n2 = analysis::validNode(s.fe, m.tie(2, k));
  if (n1 == 0 || n2 == 0) return;
  const uint8_t tied = static_cast<uint8_t>(m.tie(5, k));
  for (int d = 1; d <= 7; ++d)
    if (tied & dofBit(d)) m.nodeDof(d, n2) = static_cast<int8_t>(m.nodeDof(d, n1));
}

// Constraint-set rule: the master carries the beam DOFs of the space for
// every member; members take the master's equations.
void setCount(Session& s, FeModel& m, int n) {
  const int master = analysis::validNode(s.fe, analysis::setMasterOf(m, s.fe, n));
  if (master == 0) return;
  if (master != n && (m.nodeFlags(n) & nodeflag::kOwnSystem)) m.nodeFlags(master) |= nodeflag::kInError;
  const uint8_t mask = Tables::beamMask[std::clamp<int>(s.fe.ndspace(), 1, 4)];
  for (int d = 1; d <= 7; ++d)
    if (mask & dofBit(d)) countUse(m, d, master);
}

void setNumber(Session& s, FeModel& m, int n) {
  const int master = analysis::validNode(s.fe, analysis::setMasterOf(m, s.fe, n));
  if (master == 0 || master == n) return;
  const uint8_t mask = Tables::beamMask[std::clamp<int>(s.fe.ndspace(), 1, 4)];
  for (int d = 1; d <= 7; ++d)
    if (mask & dofBit(d)) m.nodeDof(d, n) = static_cast<int8_t>(m.nodeDof(d, master));
}

// The node whose DOF d a spring or a user-matrix element at node n uses:
// a constraint-set member's DOFs are its master's, and a tied DOF of the
// second node of a tie is the first node's.  Counting them at n itself
// would leave an equation that no stiffness reaches.
int governingNode(Session& s, FeModel& m, int n, int d) {
  const uint8_t flags = static_cast<uint8_t>(m.nodeFlags(n));
  if (flags & nodeflag::kSetMember) {
    const int master = analysis::validNode(s.fe, analysis::setMasterOf(m, s.fe, n));
    if (master != 0) return master;
  }
  if ((flags & nodeflag::kTied) && !(flags & nodeflag::kTieFirst)) {
    const int k = analysis::tieRecordOf(m, s.fe, n, false);
    if (k != 0 && (static_cast<uint8_t>(m.tie(5, k)) & dofBit(d))) {
      const int n1 = analysis::validNode(s.fe, m.tie(1, k));
      if (n1 != 0) return n1;
    }
  }
  return n;
}

// Writes a list of numbers after a lead text, `perLine` in fields of
// `width`, continuation lines indented by `indent` blanks.
void printNumberList(Session& s, const std::string& lead, const std::vector<int>& numbers, int perLine,
                     int width, int indent) {
  std::string layout = "('" + lead + "'";
  if (!numbers.empty()) {
    const std::string group = std::to_string(perLine) + "I" + std::to_string(width);
    layout += "," + group + "/(" + std::to_string(indent) + "X," + group + ")";
  }
  layout += ")";
  std::vector<fmt::Arg> args(numbers.begin(), numbers.end());
  printFormatted(s, layout, args);
}

// Names a node that commands refer to but nodepoint never defined, with
// what refers to it: those loads, supports and masses are not applied.
void warnNeverDefined(Session& s, FeModel& m, int n) {
  FeState& fe = s.fe;
  std::vector<std::string> uses;
  for (int k = 1; k <= std::clamp<int>(fe.loadCount(), 0, blk::kMaxEntries); ++k)
    if (m.loadNode(k) == n) uses.push_back("loads (f, m)");
  for (int k = 1; k <= std::clamp<int>(fe.bcCount(), 0, blk::kMaxEntries); ++k)
    if (m.bcNode(k) == n) uses.push_back("supports (dbc, rbc)");
  for (int k = 1; k <= std::clamp<int>(fe.massCount(), 0, blk::kMaxEntries); ++k)
    if (m.massNode(k) == n) uses.push_back("masses (pmass)");
  std::string what;
  for (size_t k = 0; k < uses.size(); ++k) what += (k == 0 ? "" : k + 1 == uses.size() ? " and " : ", ") + uses[k];
  if (what.empty()) what = "values";
  const std::string number = std::to_string(m.nodeNumber(n));
  reportWarning(s, "Nodepoint " + number + " was never defined (nodepoint " + number + " X Y ...): its " + what +
                       " are not applied");
}

// What setdof learns of the nodes while it counts their DOFs: the usage (the
// user number while unused, 0 once used, negative for a node that is only
// some element's reference node) and the elements and user elements that
// reference each node.
struct NodeUsage {
  int nodes = 0;
  std::array<int, blk::kMaxEntries + 1> usage{};
  std::array<int, blk::kMaxEntries + 1> middleUses{};
  std::array<std::vector<int>, blk::kMaxEntries + 1> refs;
};

// Every node starts unused, with no DOFs.
void clearDofs(FeModel& m, NodeUsage& u) {
  for (int n = 1; n <= u.nodes; ++n) {
    u.usage[n] = m.nodeNumber(n);
    for (int d = 1; d <= 7; ++d) m.nodeDof(d, n) = 0;
  }
}

// The DOFs the elements use at their nodes (ties and constraint sets count
// at the first node or the master); a broken rule is queued (a shared
// middle node, a tie without its record).
void countElementDofs(Session& s, FeModel& m, NodeUsage& u) {
  const FeState& fe = s.fe;
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  for (int e = 1; e <= analysis::elemCountOf(fe); ++e) {
    const int t = m.elemType(e);
    if (t < 1 || t > 6) continue;
    const uint8_t typeMask = Tables::dofMask[space][t];
    const int perType = Tables::nodesPerType[t];
    for (int p = 1; p <= 4; ++p) {
      const int n = analysis::validNode(fe, m.elemNode(p, e));
      if (n == 0) break;
      if (p > perType) {
        u.usage[n] = -std::abs(u.usage[n]);
        break;
      }
      u.refs[n].push_back(m.elemNumber(e));
      u.usage[n] = 0;
      const uint8_t flags = static_cast<uint8_t>(m.nodeFlags(n));
      uint8_t mask = typeMask;
      if (const uint8_t middle = static_cast<uint8_t>(m.middleNodeMask(n)); middle != 0) {
        mask = middle;
        if (++u.middleUses[n] > 1) raiseError(s, err::kSharedMiddleNode);
      }
      if (flags & nodeflag::kTied) {
        tieCount(s, m, n, mask);
        continue;
      }
      if (flags & nodeflag::kSetMember) {
        setCount(s, m, n);
        continue;
      }
      for (int d = 1; d <= 7; ++d)
        if (mask & dofBit(d)) countUse(m, d, n);
    }
  }
}

// The DOFs user-matrix elements and springs use, at the node that governs
// each.
void countUserAndSpringDofs(Session& s, FeModel& m, NodeUsage& u) {
  const FeState& fe = s.fe;
  const int users = std::clamp<int>(fe.userCount(), 0, blk::kMaxUserRecords);
  for (int k = 1; k <= users; ++k) {
    for (int j = 1; j <= 10; ++j) {
      const int n = analysis::validNode(fe, m.userNode(j, k));
      if (n == 0) break;
      const uint8_t mask = static_cast<uint8_t>(m.userMask(j, k));
      for (int d = 1; d <= 7; ++d)
        if (mask & dofBit(d)) countUse(m, d, governingNode(s, m, n, d));
      u.refs[n].push_back(m.userNumber(k));
      u.usage[n] = 0;
    }
  }
  const int springs = std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings);
  for (int k = 1; k <= springs; ++k)
    for (int j = 1; j <= 2; ++j) {
      const int n = analysis::validNode(fe, m.springNode(j, k));
      if (n == 0) continue;
      for (int d = 1; d <= 6; ++d)
        if (std::fabs(m.springValue(d, k)) > s.ctl.tiny) {
          countUse(m, d, governingNode(s, m, n, d));
          u.usage[n] = 0;
        }
    }
  // A reference node whose DOFs a tie, a constraint set, a spring or a user
  // element counted (they count at the first node of a tie or the master of
  // a set) is used through them: its equations are numbered like any
  // other's.  Skipped, a support on such a DOF would keep its negative mark
  // as an equation number, and the node tied to it would share that mark.
  for (int n = 1; n <= u.nodes; ++n)
    if (u.usage[n] < 0)
      for (int d = 1; d <= 7; ++d)
        if (m.nodeDof(d, n) != 0) u.usage[n] = 0;
}

// The nodes defined but not used, and those only a load, support or mass
// named.
void reportUnusedNodes(Session& s, FeModel& m, const NodeUsage& u) {
  std::vector<int> unused;
  for (int n = 1; n <= u.nodes; ++n) {
    const uint8_t flags = static_cast<uint8_t>(m.nodeFlags(n));
    if (u.usage[n] > 0 && !(flags & (nodeflag::kSetMember | nodeflag::kSetMaster | nodeflag::kRigidMaster))) {
      // A node that only a load, support or mass named was never defined:
      // it is no unused definition, and what it carries goes nowhere.
      if (m.nodeDefCount(n) <= 0)
        warnNeverDefined(s, m, n);
      else
        unused.push_back(m.nodeNumber(n));
    }
  }
  if (!unused.empty()) printNumberList(s, " Nodepoints defined but not used are ", unused, 10, 4, 27);
}

// Prescribed displacements mark their DOFs negative; one that names a DOF
// that does not exist is queued.
void markPrescribedDofs(Session& s, FeModel& m) {
  FeState& fe = s.fe;
  int t = 0;
  const int bcs = std::clamp<int>(fe.bcCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= bcs; ++k) {
    const int n = analysis::validNode(fe, m.bcNode(k));
    for (int d = 1; d <= 6; ++d) {
      if (m.bcGiven(d, k) == 0) continue;
      ++t;
      if (n == 0 || m.nodeDof(d, n) <= 0) {
        printf77(s, "(' BC cannot be applied to non-existent DOF at Nodepoint',I4,' dir',I3)",
                 n ? static_cast<int>(m.nodeNumber(n)) : 0, d);
        raiseError(s, err::kPrescribedDofMissing);
        continue;
      }
      m.nodeDof(d, n) = static_cast<int8_t>(-std::min(t, 127));
      if (std::fabs(m.bcValue(d, k)) > s.ctl.tiny) fe.nonZeroPrescribed = true;
    }
  }
}

// Every DOF to be numbered must fit one work array; when they do not, no
// DOF is left and the refusal (210) is queued.
bool dofsFitTheWorkArray(Session& s, FeModel& m, const NodeUsage& u) {
  int total = 0;
  for (int n = 1; n <= u.nodes; ++n) {
    if (u.usage[n] < 0) continue;
    for (int d = 1; d <= 7; ++d)
      if (m.nodeDof(d, n) != 0) ++total;
  }
  if (total <= kMaxEquations) return true;
  for (int n = 1; n <= u.nodes; ++n)
    for (int d = 1; d <= 7; ++d) m.nodeDof(d, n) = 0;
  s.fe.mfem() = s.fe.nfem() = 0;
  s.fe.mnfem = 0;
  // The count tells how far the model is over; supports are no way out.
  printf77(s, "(1X,A)",
           "setdof: the model has " + std::to_string(total) + " equations, supported DOFs included; at most " +
               std::to_string(kMaxEquations) + " fit");
  raiseError(s, err::kTooManyEquations);
  return false;
}

// Numbering: free equations first.  Direction by direction when orderdof
// asked for it; DOFs the order lists leave out follow in DOF order, so that
// every existing DOF gets a number.  Tied nodes and constraint-set members
// then take the numbers of the nodes they follow.
void numberEquations(Session& s, FeModel& m, const NodeUsage& u) {
  FeState& fe = s.fe;
  const int nodes = u.nodes;
  int counter = 0;
  auto numberPass = [&](bool freeOnes, const int* order, int count) {
    std::array<bool, 8> done{};
    auto numberDof = [&](int d) {
      done[d] = true;
      for (int n = 1; n <= nodes; ++n) {
        if (u.usage[n] < 0) continue;
        const int v = m.nodeDof(d, n);
        if ((freeOnes && v > 0) || (!freeOnes && v < 0)) m.nodeDof(d, n) = static_cast<int8_t>(++counter);
      }
    };
    if (order) {
      for (int k = 0; k < count; ++k)
        if (order[k] >= 1 && order[k] <= 6 && !done[order[k]]) numberDof(order[k]);
      for (int d = 1; d <= 7; ++d)
        if (!done[d]) numberDof(d);
      return;
    }
    for (int n = 1; n <= nodes; ++n) {
      if (u.usage[n] < 0) continue;
      for (int d = 1; d <= 7; ++d) {
        const int v = m.nodeDof(d, n);
        if ((freeOnes && v > 0) || (!freeOnes && v < 0)) m.nodeDof(d, n) = static_cast<int8_t>(++counter);
      }
    }
  };
  if (fe.directionFirst) {
    int freeOrder[6], fixedOrder[6];
    for (int k = 0; k < 6; ++k) {
      freeOrder[k] = fe.dofOrder[1 + k];
      fixedOrder[k] = fe.dofOrder[7 + k];
    }
    numberPass(true, freeOrder, 6);
    fe.nfem() = static_cast<int16_t>(counter);
    numberPass(false, fixedOrder, 6);
  } else {
    numberPass(true, nullptr, 0);
    fe.nfem() = static_cast<int16_t>(counter);
    numberPass(false, nullptr, 0);
  }
  fe.mfem() = static_cast<int16_t>(counter);
  fe.mnfem = fe.mfem() - fe.nfem();

  for (int n = 1; n <= nodes; ++n) {
    const uint8_t flags = static_cast<uint8_t>(m.nodeFlags(n));
    if (flags <= 1) continue;
    if (flags & nodeflag::kTied) tieNumber(s, m, n);
    if (flags & nodeflag::kSetMember) setNumber(s, m, n);
  }
}

// setdof with any option after "/": the elements that reference each node.
void printReferences(Session& s, FeModel& m, const NodeUsage& u) {
  printText(s, " NodePoint   Referencing Elements ...................");
  for (int n = 1; n <= u.nodes; ++n) {
    std::vector<fmt::Arg> args;
    args.emplace_back(static_cast<int>(m.nodeNumber(n)));
    for (int r : u.refs[n]) args.emplace_back(r);
    printFormatted(s, "(1X,I5,8X,12I5/(14X,12I5))", args);
  }
}

// Factorisations and corrected load vectors of the old numbering are stale.
void dropStaleCompanions(Session& s) {
  Library& lib = s.lib;
  for (int i = lib.matCount; i >= 1; --i) {
    const MatEntry& e = lib.dir[i];
    if (e.nameLen == 0 || e.name[e.nameLen - 1] != kMarker) continue;
    if (e.attr & 0x7E) deleteMatrix(s, i);
  }
}

}  // namespace

int cmdSetdof(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  fe.dofsNumbered = false;
  fe.nonZeroPrescribed = false;
  rebuildLookupMaps(s);
  const ErrorMark before = errorMark(s);
  NodeUsage usage;
  usage.nodes = analysis::nodeCountOf(fe);
  clearDofs(m, usage);
  countElementDofs(s, m, usage);
  countUserAndSpringDofs(s, m, usage);
  reportUnusedNodes(s, m, usage);
  markPrescribedDofs(s, m);
  if (errorQueued(s, before) || !dofsFitTheWorkArray(s, m, usage)) return 1;
  numberEquations(s, m, usage);
  // Numbering nothing is no fault of the command, but every step after it
  // would fail without saying why: an empty model (before any element, or
  // after ndspace discarded it) is told here.
  if (fe.mfem() <= 0) reportWarning(s, "setdof: the model has no degrees of freedom: no element, spring or user DOF");
  if (s.ctl.slashPos > 0) printReferences(s, m, usage);
  fe.dofsNumbered = true;
  fe.vectorsSet = false;
  analysis::noteNumbering(s);
  dropStaleCompanions(s);
  return 0;
}

namespace {

// The global matrix being assembled, in slot 2's work array.
struct Target {
  float* g = nullptr;
};

// Maps equation e into the window: row (or column) index, or 0 for none.
int windowRow(const FeState& fe, int e) {
  const int r = e - fe.rowOffset;
  return e >= 1 && r >= 1 && r <= fe.rowLimit && r <= fe.ld ? r : 0;
}
int windowCol(const FeState& fe, int e) {
  const int c = e - fe.colOffset;
  return e >= 1 && c >= 1 && c <= fe.colLimit && c <= fe.winCols ? c : 0;
}

void addAt(FeState& fe, float* g, int e1, int e2, float v) {
  const int r = windowRow(fe, e1), c = windowCol(fe, e2);
  if (r && c) g[(c - 1) * fe.ld + (r - 1)] += v;
}

// The element sink: EK added through the equation numbers of its nodes.
void assembleElement(Session& s, const ElementMatrices& em, void* context) {
  auto* target = static_cast<Target*>(context);
  FeState& fe = s.fe;
  FeModel m(s);
  std::array<int, kEkDim + 1> row{}, col{};
  int i = 0;
  for (int p = 1; p <= em.nodesOfType && p <= 6; ++p) {
    const uint8_t mask = em.dofMask[p];
    const int node = analysis::validNode(fe, em.eqNode[p]);
    for (int d = 1; d <= 7; ++d) {
      if (!(mask & dofBit(d))) continue;
      if (++i > kEkDim) return;
      const int e = node ? static_cast<int>(m.nodeDof(d, node)) : 0;
      row[i] = windowRow(fe, e);
      col[i] = windowCol(fe, e);
    }
  }
  const int n = std::min(i, em.order);
  for (int j = 1; j <= n; ++j) {
    if (!col[j]) continue;
    for (int k = 1; k <= n; ++k)
      if (row[k]) target->g[(col[j] - 1) * fe.ld + (row[k] - 1)] += em.ek(k, j);
  }
}

// The equations through which DOF d of node n moves, each with its
// coefficient (u_d(n) = sum of c * u(eq)).  A node of its own moves with its
// equation for d; a constraint-set member follows its master through the
// rigid offset (a row of the same N that carries element matrices and
// loads to the master, turned into the master's nodal axes when it has
// them), so that a spring or mass there reaches the master's rotations too.
struct DofRow {
  int count = 0;
  std::array<int, 14> eq{};
  std::array<double, 14> c{};
};

// Appends sign times the row of DOF d at node n; false when a coefficient
// falls on a DOF without an equation.
bool appendDofRow(Session& s, FeModel& m, int n, int d, double sign, DofRow& row) {
  std::array<float, 7> unit{};
  unit[d] = 1.0f;
  const int at = analysis::transferLoadToMaster(m, s.fe, n, unit);
  for (int j = 1; j <= 6; ++j) {
    if (unit[j] == 0.0f) continue;
    const int e = m.nodeDof(j, at);
    if (e < 1) return false;
    row.eq[row.count] = e;
    row.c[row.count] = sign * unit[j];
    ++row.count;
  }
  return true;
}

// G += v * c * c' over the equations of the row.
void addOuter(FeState& fe, float* g, const DofRow& row, float v) {
  for (int i = 0; i < row.count; ++i)
    for (int j = 0; j < row.count; ++j)
      addAt(fe, g, row.eq[i], row.eq[j], static_cast<float>(static_cast<double>(v) * row.c[i] * row.c[j]));
}

int addSprings(Session& s, float* g) {
  FeState& fe = s.fe;
  FeModel m(s);
  const ErrorMark before = errorMark(s);
  const int springs = std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings);
  for (int k = 1; k <= springs; ++k) {
    const int n1 = analysis::validNode(fe, m.springNode(1, k));
    const int n2 = analysis::validNode(fe, m.springNode(2, k));
    if (n1 == 0) continue;
    for (int d = 1; d <= 6; ++d) {
      const float v = m.springValue(d, k);
      if (std::fabs(v) <= s.ctl.tiny) continue;
      // A spring between two nodes acts on their relative motion.
      DofRow row;
      bool complete = appendDofRow(s, m, n1, d, 1.0, row);
      if (n2 != 0) complete = appendDofRow(s, m, n2, d, -1.0, row) && complete;
      if (!complete) {
        raiseError(s, n2 != 0 ? err::kSpringOrMassNoEquation : err::kGroundedSpringNoEquation);
        continue;
      }
      addOuter(fe, g, row, v);
    }
  }
  return errorQueued(s, before) ? 1 : 0;
}

int addMasses(Session& s, float* g) {
  FeState& fe = s.fe;
  FeModel m(s);
  const ErrorMark before = errorMark(s);
  const int masses = std::clamp<int>(fe.massCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= masses; ++k) {
    const int n = analysis::validNode(fe, m.massNode(k));
    if (n == 0) continue;
    for (int d = 1; d <= 6; ++d) {
      const float v = m.massValue(d, k);
      if (std::fabs(v) <= s.ctl.tiny) continue;
      DofRow row;
      if (!appendDofRow(s, m, n, d, 1.0, row)) {
        raiseError(s, err::kSpringOrMassNoEquation);
        continue;
      }
      addOuter(fe, g, row, v);
    }
  }
  return errorQueued(s, before) ? 1 : 0;
}

// An assembly replaces the matrix of that name: a factorisation stored for
// an earlier assembly must never be solved with again.
void dropCompanion(Session& s, const std::string& name) {
  if (const int i = findMatrixNamed(s.lib, name + kMarker); i != 0) deleteMatrix(s, i);
}

// With prescribed displacements that are not zero, setbc made the corrected
// load vectors from the stiffness it was given; a stiffness assembled again
// (a new material value, say) no longer fits them, so they go and femsolve
// asks for setbc K U F again (148) instead of solving with the old coupling.
void dropCorrectedLoads(Session& s) {
  Library& lib = s.lib;
  for (int i = lib.matCount; i >= 1; --i) {
    const MatEntry& e = lib.dir[i];
    if (e.nameLen > 0 && e.name[e.nameLen - 1] == kMarker && (e.attr & attr::kLoadVector)) deleteMatrix(s, i);
  }
}

// Shows text in the menu bar (the assembly status line) at row 1.
void showStatus(Session& s, int col, const std::string& text) {
  Console& con = s.screen.con;
  const int top = con.windowTop(), left = con.windowLeft(), bottom = con.windowBottom(), right = con.windowRight();
  const int row = con.positionRow(), c = con.positionCol();
  con.setWindow(1, 1, 1, 80);
  con.setPosition(1, col);
  con.write(text);
  con.setWindow(top, left, bottom, right);
  con.setPosition(row, c);
}

}  // namespace

// A zero material or section value (codes 5 .. 18 but 11) leaves the element
// matrix computed with it: the matrices are built, and the codes are
// warnings, each told once however many elements share it.  True when the
// command queued nothing else (any other code makes it a failure).
bool keepOnlyPropertyWarnings(Session& s, ErrorMark before) {
  if (!errorQueued(s, before)) return true;
  ControlRecord& c = s.ctl;
  const int first = before.queued + 1;
  if (first > kMaxQueuedErrors) return false;  // a full queue hides what was queued
  for (int k = first; k <= c.nErrors; ++k)
    if (!err::isZeroPropertyCode(c.errCodes[k])) return false;
  int kept = first - 1;
  for (int k = first; k <= c.nErrors; ++k) {
    bool seen = false;
    for (int j = first; j <= kept; ++j) seen = seen || c.errCodes[j] == c.errCodes[k];
    if (!seen) c.errCodes[++kept] = c.errCodes[k];
  }
  c.nErrors = kept;
  return true;
}

int cmdFemAssemble(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  const ErrorMark before = errorMark(s);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);

  const int mfem = fe.mfem(), nfem = fe.nfem();
  if (mfem <= 0) {
    printf77(s, "(1X,A)", "femassembly: the model has no degrees of freedom (setdof numbered none)");
    return raiseError(s, err::kBadMatrixSize);
  }
  fe.mnfem = mfem - nfem;
  const int mnfem = fe.mnfem;
  fe.ld = fe.winCols = fe.rowLimit = fe.colLimit = mfem;
  fe.rowOffset = fe.colOffset = 0;
  bool partition = false;
  if (c.slashPos > 0) {
    const char p = optionChar(s.ctl, 1), q = optionChar(s.ctl, 2);
    if (p == 'P') {
      partition = mnfem > 0;
    } else if (p == 'A' || p == 'B') {
      if (p == 'A') {
        fe.rowLimit = fe.ld = nfem;
      } else {
        fe.rowOffset = nfem;
        fe.rowLimit = fe.ld = mnfem;
      }
      if (q == 'A') {
        fe.colLimit = fe.winCols = nfem;
      } else if (q == 'B') {
        fe.colOffset = nfem;
        fe.colLimit = fe.winCols = mnfem;
      } else {
        return raiseError(s, err::kAssemblyOption);
      }
    } else {
      return raiseError(s, err::kAssemblyOption);
    }
  }

  // Names, and the element list after a last name beginning with "@"
  // (every element without one).
  int names = c.nNames;
  std::array<int, std::max(kMaxInts, blk::kMaxEntries)> list{};
  int listed = 0;
  if (names > 0 && c.argNames[names][0] == '@') {
    --names;
    for (int k = 1; k <= c.nInts; ++k)
      if (c.argInts[k] < 1 || c.argInts[k] > fe.elemCount()) return raiseError(s, err::kAssemblyArguments);
    for (int k = 1; k <= c.nInts && k <= kMaxInts; ++k) list[listed++] = c.argInts[k];
  } else {
    for (int e = 1; e <= std::min<int>(fe.elemCount(), blk::kMaxEntries); ++e) list[listed++] = e;
  }
  const std::span<const int> elements(list.data(), static_cast<size_t>(listed));
  if (names > 3) return raiseError(s, err::kAssemblyArguments);
  if (names == 0) {
    // Nothing would be made, and the next step would use an older K.
    printf77(s, "(1X,A)",
             "femassembly: no matrix is named: femassembly K [M [G]], femassembly/P K ...");
    return raiseError(s, err::kMatrixNameMissing);
  }

  releaseSlot(lib, 1);
  releaseSlot(lib, 2);
  s.screen.showMenuBar(menu::kAssembly);

  int rc = 0;
  for (int k = 1; k <= names && rc == 0; ++k) {
    const uint8_t bit = static_cast<uint8_t>(0x40 >> (k - 1));
    const std::string name = c.argNames[k].str();
    if (name.empty() || name[0] == '_') continue;
    lib.argName[2].assign(name);
    lib.newRows = fe.ld;
    lib.newCols = fe.winCols;
    if (createMatrix(s, 3, 2)) {
      rc = 1;
      break;
    }
    const int mat = lib.slot[2].mat;
    std::string shown = name;
    shown.resize(10, ' ');
    showStatus(s, 18, shown);
    Target target{lib.work[2].data()};
    if (computeElementMatrices(s, k, elements, assembleElement, &target)) {
      rc = 1;
      break;
    }
    bool springFailed = false;
    if (k == 1 && fe.springCount() > 0) springFailed = addSprings(s, target.g) != 0;
    if (k == 2 && fe.massCount() > 0 && !springFailed) addMasses(s, target.g);
    lib.dir[mat].attr = static_cast<uint8_t>(lib.dir[mat].attr | bit);
    if (storeOperand(s, 2)) {
      rc = 1;
      break;
    }
    // Stiffness and geometric stiffness come from the structure, the mass
    // matrix from it and the point masses; the blocks cut below carry it.
    const uint8_t parts = k == 2 ? provenance::kStructure | provenance::kMasses : provenance::kStructure;
    lib.dir[mat].prov = provenance::stampNow(s, Provenance::Maker::Assembly, parts, name, name);
    dropCompanion(s, name);
    if (k == 1 && fe.nonZeroPrescribed) dropCorrectedLoads(s);
    if (partition) {
      std::string prefix = name.substr(0, kMaxBlockPrefix);
      const int sizes[2] = {nfem, mnfem};
      makeBlocks(s, prefix, sizes, sizes);
      for (const char* block : {"aa", "ab", "ba", "bb"}) dropCompanion(s, prefix + block);
      releaseSlot(lib, 1);
      releaseSlot(lib, 2);
    }
  }
  if (c.slashPos > 0 && optionChar(s.ctl, 1) == 'P' && rc == 0) {
    const std::string line = fmt::format("('FEM partitions (nfem,mnfem)  ',2I4)", nfem, mnfem);
    printText(s, line);
    printText(s, "");
    c.cmdLine.set(line);
    scrollAndShow(s);
    c.cmdLine.clear();
  }
  s.screen.showMenuBar(menu::kTitle);
  s.screen.setCommandWindow();
  if (rc) return 1;
  return keepOnlyPropertyWarnings(s, before) ? 0 : 1;
}

namespace analysis {

void noteNumbering(Session& s) {
  FeState& fe = s.fe;
  FeModel m(s);
  std::vector<uint8_t> now;
  auto put = [&now](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    now.insert(now.end(), b, b + n);
  };
  const int16_t head[3] = {fe.mfem(), fe.nfem(), static_cast<int16_t>(nodeCountOf(fe))};
  put(head, sizeof head);
  for (int n = 1; n <= nodeCountOf(fe); ++n)
    for (int d = 1; d <= 7; ++d) now.push_back(static_cast<uint8_t>(m.nodeDof(d, n)));
  const int systems = std::clamp<int>(fe.nodalSysCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= systems; ++k) {
    now.push_back(static_cast<uint8_t>(m.nodalSysNode(k)));
    for (int a = 1; a <= 3; ++a) {
      const float angle = m.nodalSysAngle(a, k);
      put(&angle, sizeof angle);
    }
  }
  if (now != fe.numbering) {
    fe.numbering = std::move(now);
    fe.numberedAt = s.lib.writeSerial;
    ++fe.numberingRevision;
  }
}

uint64_t modelFingerprint(Session& s, bool withMasses) {
  femfile::ModelImage image;
  if (femfile::currentModel(s, image) != 0) return 0;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const unsigned char* p, size_t n) {
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 1099511628211ull;
  };
  // The tables and counts the element matrices, springs and nodal systems
  // read, then (for a mass matrix) the point masses.
  auto mixFed = [&](blk::Feeds feeds) {
    for (const blk::TableInfo& t : blk::kTables)
      if (t.feeds == feeds) mix(image.block.data() + t.offset, static_cast<size_t>(t.end - t.offset));
  };
  auto mixCounts = [&](blk::Feeds feeds) {
    for (size_t k = 0; k < femfile::kCountFeeds.size(); ++k)
      if (femfile::kCountFeeds[k] == feeds) {
        const int16_t v = image.counts[k];
        mix(reinterpret_cast<const unsigned char*>(&v), sizeof v);
      }
  };
  mixFed(blk::Feeds::kMatrices);
  if (withMasses) {
    mixFed(blk::Feeds::kMasses);
    mixCounts(blk::Feeds::kMasses);
  }
  mixCounts(blk::Feeds::kMatrices);
  return h == 0 ? 1 : h;
}

}  // namespace analysis

}  // namespace velor
