#include "fem/end_loads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "fem/analysis_support.h"
#include "fem/command_args.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/member_load_commands.h"

namespace velor {

namespace {

using analysis::dofBit;
using fearg::isBitPattern;
using fearg::nInts;
using fearg::nNames;

// After the element and the node every number is a value: one typed
// without its decimal point would be dropped and the next value would
// take its place (ef 3 7 0 25. stored Fx = 25), so the line is refused.
int refuseValuesWithoutPoint(Session& s) {
  std::vector<std::string> tokens;
  for (int k = 1; k <= nNames(s); ++k)
    if (std::string name = nameArgText(s, k); isExponentWithoutPoint(name)) tokens.push_back(name);
  for (int k = 3; k <= nInts(s); ++k)
    if (!isBitPattern(s, k)) tokens.push_back(integerArgText(s, k));
  if (tokens.empty()) return 0;
  const int queued = s.ctl.nErrors;
  for (const std::string& token : tokens) refuseValueWithoutPoint(s, token);
  s.ctl.nErrors = queued;  // the code once for the line
  return raiseError(s, err::kValueWithoutPoint);
}

}  // namespace

int elementLoadEntry(Session& s, int e) {
  FeModel m(s);
  const int count = std::clamp<int>(s.fe.elemLoadCount(), 0, blk::kMaxElemLoads);
  for (int k = 1; k <= count; ++k)
    if (m.elemLoadElem(k) == e) return k;
  return 0;
}

void applyElementLoads(Session& s, float* f, int size) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int count = std::clamp<int>(fe.elemLoadCount(), 0, blk::kMaxElemLoads);
  const bool anySystems = fe.nodalSysCount() > 0;
  DerivedNodalSystems derived;
  for (int k = 1; k <= count; ++k) {
    const int e = m.elemLoadElem(k);
    if (e < 1 || e > analysis::elemCountOf(fe)) continue;
    // The transformation alone: its element, positions and T.  An element
    // that cannot be transformed was reported when it was assembled.
    const ElementMatrices em = elementMatrices(s, e, kind::kTransform);
    if (em.result) continue;
    std::vector<double> load;
    std::vector<int> place, dof;  // node position and DOF of each entry of L
    bool active = false;
    for (int p = 1; p <= em.nodesOfType && p <= 3; ++p) {
      for (int d = 1; d <= 6; ++d) {
        if (!(em.dofMask[p] & dofBit(d))) continue;
        const float v = m.elemLoadValue(6 * (p - 1) + d, k);
        if (std::fabs(v) > s.ctl.tiny) active = true;
        load.push_back(v);
        place.push_back(p);
        dof.push_back(d);
      }
    }
    if (!active) continue;
    const int n = std::min<int>(static_cast<int>(load.size()), em.order);
    // G = Tᵀ·L: the end loads in global axes.
    std::vector<double> g(n, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) g[i - 1] += static_cast<double>(em.t(j, i)) * load[j - 1];
    if (anySystems) {
      std::array<float, kEkDim * kEkDim> rot{};
      const int from = derived.count;
      const int blocks = nodalRotation(s, em, rot.data(), kEkDim, &derived);
      // A node whose axes come from its first member takes this one's.
      keepDerivedNodalSystems(s, derived, from);
      if (blocks > 0) {
        // Forces in nodal axes: H = Rᵀ·G, with u_global = R·u_nodal.
        std::vector<double> h(n, 0.0);
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) h[i - 1] += static_cast<double>(rot[(i - 1) * kEkDim + (j - 1)]) * g[j - 1];
        g = h;
      }
    }
    // The equivalent nodal loads, node by node: at a constraint-set slave
    // they reach the master's equations through the same rigid-offset
    // transfer as a nodal load there, so that their moment about the
    // master is kept.  A three-node bar's axial middle node is not linked
    // rigidly in the element matrices either, and keeps its load as it is.
    for (int p = 1; p <= em.nodesOfType && p <= 3; ++p) {
      const int node = analysis::validNode(fe, em.eqNode[p]);
      if (node == 0) continue;
      std::array<float, 7> v{};
      bool any = false;
      for (int i = 1; i <= n; ++i)
        if (place[i - 1] == p) {
          v[dof[i - 1]] -= static_cast<float>(g[i - 1]);
          any = true;
        }
      if (!any) continue;
      const bool axialMiddle = em.type == etype::kBar3 && p == 2;
      const int at = axialMiddle ? node : analysis::transferLoadToMaster(m, fe, node, v);
      for (int d = 1; d <= 6; ++d) {
        const int e2 = static_cast<int>(m.nodeDof(d, at));
        if (v[d] != 0.0f && e2 >= 1 && e2 <= size) f[e2] += v[d];
      }
    }
  }
}

int cmdEndLoad(Session& s) {
  if (requireFeModel(s)) return 1;
  if (refuseValuesWithoutPoint(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  ControlRecord& c = s.ctl;
  const ErrorMark before = errorMark(s);
  fe.vectorsSet = false;

  // The element and the node must exist: an end load never adds entries
  // to the model tables.
  const int number = c.nInts >= 1 ? c.argInts[1] : 0;
  const int nodeNumber = c.nInts >= 2 ? c.argInts[2] : 0;
  int e = 0;
  if (number >= 1 && number <= blk::kMaxUserNumber) {
    e = m.map(blk::MapKind::Element, number);
    if (e > analysis::elemCountOf(fe)) e = 0;
  }
  const int n = nodeNumber >= 1 && nodeNumber <= blk::kMaxUserNumber ? nodeIndexOf(s, nodeNumber) : 0;
  int end = 0;
  if (e != 0 && n != 0)
    for (int p = 1; p <= 4; ++p)
      if (m.elemNode(p, e) == n) {
        end = p;
        break;
      }
  // Only the element's own nodes carry end loads, not its reference node.
  const int type = e ? static_cast<int>(m.elemType(e)) : 0;
  const int own = type >= 1 && type <= 6 ? ElementTables::nodesPerType[type] : 0;
  if (end == 0 || end > own) return raiseError(s, err::kEndLoadNodeNotOnElement);

  const char letter = optionChar(s.ctl, 1);
  int component = 0;
  if (c.slashPos > 0) {
    if (letter != 'X' && letter != 'Y' && letter != 'Z') return raiseError(s, err::kEndLoadOption);
    component = letter - 'X' + 1;
  }

  int k = elementLoadEntry(s, e);
  if (k == 0) {
    if (fe.elemLoadCount() >= blk::kMaxElemLoads) return raiseError(s, err::kElemLoadFull);
    k = ++fe.elemLoadCount();
    m.elemLoadElem(k) = static_cast<int8_t>(e);
    for (int j = 1; j <= 18; ++j) m.elemLoadValue(j, k) = 0.0f;
  }

  const bool moments = c.cmdVariant == 2;
  const int base = 6 * (end - 1) + (moments ? 3 : 0);
  // The entry also holds the end forces of the element's member loads
  // (mload): ef/em set the part given by hand and keep theirs, so that F
  // and diagram still carry the span load.
  std::array<double, 18> memberPart{};
  for (const ShapeForces& f : shapeEndForces(s))
    if (f.elem == e) memberPart = f.values;
  auto put = [&](int comp, int real) {
    m.elemLoadValue(base + comp, k) =
        static_cast<float>(c.argReals[real] + memberPart[static_cast<size_t>(base + comp - 1)]);
  };
  if (component != 0) {
    put(component, 1);
  } else {
    switch (std::clamp<int>(fe.ndspace(), 1, 4)) {
      case space::k1D:
        if (!moments) put(1, 1);
        break;
      case space::k2D:
        if (moments) {
          put(3, 1);
        } else {
          put(1, 1);
          put(2, 2);
        }
        break;
      case space::k3D:
        put(1, 1);
        put(2, 2);
        put(3, 3);
        break;
      case space::kGrid:
        if (moments) {
          put(1, 1);
          put(2, 2);
        } else {
          put(3, 1);
        }
        break;
    }
  }
  return errorQueued(s, before) ? 1 : 0;
}

}  // namespace velor
