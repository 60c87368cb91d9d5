// Small helpers shared by the numbering, assembly, load and result modules:
// DOF bits, the option letters after "/", knowing whether this command
// raised an error, run-time layouts built from pieces, and the constraint
// tables read by several of them.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_state.h"

namespace velor::analysis {

// Mask bit of DOF d (1 dx = 0x40 .. 7 warping = 0x01).
constexpr uint8_t dofBit(int d) { return static_cast<uint8_t>(0x80 >> d); }

// The DOF names used in messages (index 1..7).
inline const char* dofName(int d) {
  static const char* const names[] = {"  ", "dx", "dy", "dz", "rx", "ry", "rz", "wp"};
  return d >= 1 && d <= 7 ? names[d] : names[0];
}

// Joins the pieces of a run-time layout with commas inside parentheses:
// ("1X", "I3", "12X") gives "(1X,I3,12X)".
inline std::string layoutOf(const std::vector<std::string>& items) {
  std::string out = "(";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  out += ')';
  return out;
}

// The value field of a result column chosen for its values: "Ew.5" or
// "Fw.d" ("Fw.0" widened to the chosen decimals).
std::string valueField(const std::vector<float>& values, int width);

// A value as a user would have typed it in a message: -10.0, -0.01,
// 1.50000E+08.
std::string typedValue(float v);

// Runs an element routine and takes back the codes it queued: for callers
// that skip an element the routine refuses, which was reported before.
template <class F>
int quietly(Session& s, F&& f) {
  ControlRecord& c = s.ctl;
  const int n = c.nErrors;
  const auto codes = c.errCodes;
  const int rc = f();
  c.nErrors = n;
  c.errCodes = codes;
  return rc;
}

// Counts clamped into the table sizes, so that a corrupt count never walks
// past a table.
inline int nodeCountOf(const FeState& fe) { return std::clamp<int>(fe.nodeCount(), 0, blk::kMaxEntries); }
inline int elemCountOf(const FeState& fe) { return std::clamp<int>(fe.elemCount(), 0, blk::kMaxEntries); }

// A valid internal node index, or 0.
inline int validNode(const FeState& fe, int n) { return n >= 1 && n <= nodeCountOf(fe) ? n : 0; }

// The master of the constraint set that node n belongs to (as master or
// slave), 0 when none.
inline int setMasterOf(FeModel& m, const FeState& fe, int n) {
  const int sets = std::clamp<int>(fe.setCount(), 0, blk::kMaxSets);
  for (int set = 1; set <= sets; ++set) {
    const int start = m.setStart(set), next = m.setStart(set + 1);
    for (int j = std::max(start, 1); j < next && j <= blk::kMaxSetNodes; ++j)
      if (m.setNode(j) == n) return m.setNode(start);
  }
  return 0;
}

// Nodal-system entry of node n (also one still waiting for its angles), 0
// when none.
inline int nodalEntryOfNode(FeModel& m, const FeState& fe, int n) {
  const int count = std::clamp<int>(fe.nodalSysCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= count; ++k) {
    const int v = m.nodalSysNode(k);
    if (v == n || v == -n) return k;
  }
  return 0;
}

// Turns the nodal values v[1..6] of node n between global axes and the
// node's own axes (u_global = N u_nodal; toNodal gives N' v), when n has
// its own coordinate system; otherwise v stays.  The block acts on the
// translations (2-D: dx, dy; rz stays), in 3-D the rotations too, in the
// grid dz, rx, ry, as in the element matrices.
template <size_t N>
void turnByNodalSystem(FeModel& m, const FeState& fe, int n, std::array<float, N>& v, bool toNodal) {
  static_assert(N >= 7, "values are indexed by DOF 1..6");
  if (!(m.nodeFlags(n) & nodeflag::kOwnSystem)) return;
  const int entry = nodalEntryOfNode(m, fe, n);
  if (entry == 0) return;
  const int sp = std::clamp<int>(fe.ndspace(), 1, 4);
  if (sp == space::k1D) return;
  const auto b = nodalRotationBlock(sp, m.nodalSysAngle(1, entry), m.nodalSysAngle(2, entry),
                                    m.nodalSysAngle(3, entry));
  int groups[2][3] = {{1, 2, 3}, {4, 5, 6}};
  if (sp == space::kGrid) groups[0][0] = 3, groups[0][1] = 4, groups[0][2] = 5;
  const int nGroups = sp == space::k3D ? 2 : 1;
  for (int g = 0; g < nGroups; ++g) {
    const int* d = groups[g];
    const std::array<float, 3> in = {v[d[0]], v[d[1]], v[d[2]]};
    for (int i = 0; i < 3; ++i) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += static_cast<double>(toNodal ? b[k][i] : b[i][k]) * in[k];
      v[d[i]] = static_cast<float>(sum);
    }
  }
}

// The node whose equations take a load acting at node n, with the load
// components v[1..6] (forces and moments at n) turned into that node's.  A
// constraint-set slave moves with its master through the rigid offset
// (u_slave = N u_master, as in the element matrices), so its load acts on
// the master as N' F: the same forces and moments plus offset x force, with
// o = slave - master.  Every other node keeps its load.  Nodal loads and
// element end loads both go through here, so that they cannot disagree.
// A master with its own coordinate system has its equations in its nodal
// axes: the carried load, whose moment is formed in global axes, is then
// turned into them (F_nodal = N' F_global, u_global = N u_nodal), as end
// loads at such a node are.  A load given at the master itself is already
// in its nodal axes and does not come here turned.
inline int transferLoadToMaster(FeModel& m, const FeState& fe, int n, std::array<float, 7>& v) {
  const int master = validNode(fe, setMasterOf(m, fe, n));
  const int sp = std::clamp<int>(fe.ndspace(), 1, 4);
  if (master == 0 || master == n || sp == space::k1D) return n;
  const float ox = m.nodeXYZ(1, n) - m.nodeXYZ(1, master);
  const float oy = m.nodeXYZ(2, n) - m.nodeXYZ(2, master);
  const float oz = m.nodeXYZ(3, n) - m.nodeXYZ(3, master);
  const std::array<float, 7> f = v;
  if (sp == space::k2D) {
    v[6] += -oy * f[1] + ox * f[2];
  } else if (sp == space::k3D) {
    v[4] += -oz * f[2] + oy * f[3];
    v[5] += oz * f[1] - ox * f[3];
    v[6] += -oy * f[1] + ox * f[2];
  } else {  // grid: dz_slave = dz + rx*oy - ry*ox
    v[4] += oy * f[3];
    v[5] += -ox * f[3];
  }
  turnByNodalSystem(m, fe, master, v, true);
  return master;
}

// Takes note of the equation numbers that setdof or revisefem has just
// left.  When their meaning changed (other numbers, other nodal systems, or
// a model read or made anew), every matrix written before now follows
// numbers that no longer hold.
void noteNumbering(Session& s);

// A fingerprint of what assembled matrices are built from: the elements,
// nodepoints, materials, properties, springs, masses, nodal systems,
// constraints and user elements (not the loads or prescribed values), with
// the point masses or without them.  0 when the model cannot be read.
uint64_t modelFingerprint(Session& s, bool withMasses);


// The tie record in which node n stands as node 1 (first = true) or node 2.
inline int tieRecordOf(FeModel& m, const FeState& fe, int n, bool first) {
  const int ties = std::clamp<int>(fe.tieCount(), 0, blk::kMaxTies);
  for (int k = 1; k <= ties; ++k)
    if (m.tie(first ? 1 : 2, k) == n) return k;
  return 0;
}

}  // namespace velor::analysis
