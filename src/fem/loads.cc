// setbc: the prescribed-displacement vector U and the load vector F by
// equation number, stored as column matrices, with the corrected load
// vector F - Q (Q = the pull of the prescribed displacements on the free
// equations) when some prescribed value is not zero.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "fem/analysis_support.h"
#include "fem/end_loads.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "matrix/library.h"

namespace velor {

namespace {

bool skipped(const std::string& name) { return name.empty() || name[0] == '_'; }

// Creates `name` as an ndof x 1 column in slot 2 holding values[1..ndof].
int storeColumn(Session& s, const std::string& name, const std::vector<float>& values, int ndof,
                uint8_t attribute) {
  Library& lib = s.lib;
  lib.argName[2].assign(name);
  lib.newRows = ndof;
  lib.newCols = 1;
  if (createMatrix(s, 3, 2)) return 1;
  for (int i = 1; i <= ndof; ++i) lib.work[2][i - 1] = values[i];
  lib.dir[lib.slot[2].mat].attr = attribute;
  if (storeOperand(s, 2)) return 1;
  releaseSlot(lib, 2);
  return 0;
}

// Adds node n's load components v[1..6] to f, a slave's at its master
// through the rigid offset; false when none of them has an equation.  The
// non-zero components that find no equation go to lost (DOF, value).
bool addNodalLoad(Session& s, FeModel& m, float* f, int ndof, int n, std::array<float, 7> v,
                  std::vector<std::pair<int, float>>& lost) {
  if (n == 0) return false;
  const int at = analysis::transferLoadToMaster(m, s.fe, n, v);
  bool any = false;
  for (int j = 1; j <= 6; ++j) {
    const int e = static_cast<int>(m.nodeDof(j, at));
    if (e < 1 || e > ndof) {
      if (std::fabs(v[j]) > s.ctl.tiny) lost.emplace_back(j, v[j]);
      continue;
    }
    any = true;
    f[e] += v[j];
  }
  return any;
}

// A load in a direction the node has no equation for (a moment at a truss
// joint, f without /z in the grid) would be left out of F without a word,
// and the solution would answer another problem: each such value is told.
void warnLostLoads(Session& s, int nodeNumber, const std::vector<std::pair<int, float>>& lost) {
  static constexpr const char* kLoadNames[7] = {"", "Fx", "Fy", "Fz", "Mx", "My", "Mz"};
  for (const auto& [dof, value] : lost) {
    std::string text = "setbc: Nodepoint " + std::to_string(nodeNumber) + " has no " + analysis::dofName(dof) +
                       " DOF: its load " + kLoadNames[dof] + " " + analysis::typedValue(value) +
                       " is not applied (no element gives the node that direction)";
    if (s.fe.ndspace() == space::kGrid) text += "; the grid's loads are f/z, m/x and m/y";
    reportWarning(s, text);
  }
}

}  // namespace

int cmdSetbc(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  const int ndof = std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries);
  const int nf = std::clamp<int>(fe.nfem(), 0, ndof);

  std::vector<float> u(blk::GlobalU::entries + 1, 0.0f), f(blk::GlobalF::entries + 1, 0.0f);
  auto keep = [&] {
    for (int e = 1; e <= blk::GlobalU::entries; ++e) {
      m.globalU(e) = u[e];
      m.globalF(e) = f[e];
    }
  };
  keep();
  const int words = std::min(c.nNames, 3);
  if (fe.nonZeroPrescribed && words < 3) return raiseError(s, err::kMatrixNotNamed);
  if (!fe.dofsNumbered) return raiseError(s, err::kSetbcNotNumbered);

  if (fe.elemLoadCount() > 0) applyElementLoads(s, f.data(), ndof);

  const int loads = std::clamp<int>(fe.loadCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= loads; ++k) {
    const int n = analysis::validNode(fe, m.loadNode(k));
    std::array<float, 7> v{};
    for (int j = 1; j <= 6; ++j) v[j] = m.loadValue(j, k);
    std::vector<std::pair<int, float>> lost;
    if (addNodalLoad(s, m, f.data(), ndof, n, v, lost)) {
      warnLostLoads(s, m.nodeNumber(n), lost);
    } else {
      // The code alone does not say which node lost its loads, nor that a
      // node never defined is the usual cause.
      if (n != 0) {
        const bool defined = m.nodeDefCount(n) > 0;
        printText(s, " Nodepoint " + std::to_string(m.nodeNumber(n)) + " has no equations (" +
                         (defined ? "no element uses it" : "never defined") +
                         "): its loads are not applied");
      }
      raiseError(s, err::kLoadedNodeNoEquations);
    }
  }

  const int bcs = std::clamp<int>(fe.bcCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= bcs; ++k) {
    const int n = analysis::validNode(fe, m.bcNode(k));
    if (n == 0) continue;
    for (int j = 1; j <= 6; ++j) {
      if (m.bcGiven(j, k) == 0) continue;
      const int e = m.nodeDof(j, n);
      if (e >= 1 && e <= ndof) u[e] = m.bcValue(j, k);
    }
  }
  keep();

  // The words take the positions K, U, F from the right.
  std::string pos[4];
  for (int w = 1; w <= words; ++w) pos[3 - words + w] = c.argNames[w].str();

  std::vector<long double> q(ndof + 1, 0.0L);
  if (!skipped(pos[1])) {
    lib.argName[1].assign(pos[1]);
    int k = 0;
    if (fetchOperand(s, 1, k) == 0) return raiseError(s, err::kMatrixNotNamed);
    if (provenance::requireCurrent(s, k, provenance::Need::Current)) return 1;
    const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;
    const float* kv = lib.work[1].data();
    if (rows == ndof && cols == ndof) {
      for (int i = 1; i <= nf; ++i)
        for (int j = nf + 1; j <= ndof; ++j) q[i] += static_cast<long double>(kv[(j - 1) * rows + (i - 1)]) * u[j];
    } else if (rows == nf && cols == ndof - nf) {
      for (int i = 1; i <= nf; ++i)
        for (int j = 1; j <= cols; ++j) q[i] += static_cast<long double>(kv[(j - 1) * rows + (i - 1)]) * u[nf + j];
    } else {
      return raiseError(s, err::kMatrixNotNamed);
    }
  }
  // U holds the prescribed values only, F the loads (and, with end loads,
  // what the elements' geometry makes of them); the corrected loads also
  // what K gave them.
  using provenance::kLoads;
  using provenance::kStructure;
  const std::string uName = skipped(pos[2]) ? std::string() : pos[2];
  const std::string fName = skipped(pos[3]) ? std::string() : pos[3];
  const uint8_t fParts = static_cast<uint8_t>(kLoads | (fe.elemLoadCount() > 0 ? kStructure : 0));
  if (!uName.empty()) {
    if (storeColumn(s, uName, u, ndof, attr::kDisplacement)) return 1;
    provenance::stamp(lib, uName, provenance::stampNow(s, Provenance::Maker::Vectors, kLoads, uName, uName, fName));
  }
  if (!fName.empty()) {
    if (storeColumn(s, fName, f, ndof, attr::kLoadVector)) return 1;
    provenance::stamp(lib, fName, provenance::stampNow(s, Provenance::Maker::Vectors, fParts, fName, uName, fName));
    if (fe.nonZeroPrescribed) {
      std::vector<float> corrected(ndof + 1, 0.0f);
      for (int i = 1; i <= ndof; ++i) corrected[i] = static_cast<float>(f[i] - q[i]);
      if (storeColumn(s, fName + kMarker, corrected, ndof, attr::kLoadVector)) return 1;
      provenance::stamp(lib, fName + kMarker,
                        provenance::stampNow(s, Provenance::Maker::Vectors, fParts | kStructure, fName, uName, fName));
    }
  }
  fe.vectorsSet = true;
  return 0;
}

}  // namespace velor
