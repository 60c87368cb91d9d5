// femsolve K U F: the model checks (K must be the free block, nfem x nfem),
// the corrected load vector when prescribed displacements are not zero, the
// solution by the shared driver with the prescribed values kept in the
// constrained rows of U, and a warning naming the DOFs that move in a
// mechanism (a line naming the free equation that has no stiffness when the
// factorisation fails).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "fem/provenance.h"
#include "fem/analysis_support.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/mechanism.h"
#include "matrix/library.h"
#include "solvers/solve.h"
#include "solvers/solver_operands.h"

namespace velor {

namespace {

// The model block as the library keeps it (femsolve runs while the block is
// parked: slot 3 holds F).
struct ParkedModel {
  std::vector<float> values;
  bool ok = false;
  explicit ParkedModel(Session& s) {
    const int m = locateFeModel(s);
    if (m == 0) return;
    values.assign(kWorkValues, 0.0f);
    ok = s.lib.file.readRecords(s.lib.dir[m].firstRec, blk::kBlockRecords, values.data());
  }
  FeModel view() { return FeModel(reinterpret_cast<unsigned char*>(values.data())); }
};

// The node (its user number) and DOF that own equation e: the first node in
// table order, since tied and slave nodes share their master's equations.
bool equationOwner(Session& s, ParkedModel& pm, int e, int& number, int& dof) {
  FeModel m = pm.view();
  const int nodes = std::clamp<int>(s.fe.nodeCount(), 0, blk::kMaxEntries);
  for (int n = 1; n <= nodes; ++n)
    for (int d = 1; d <= 7; ++d)
      if (m.nodeDof(d, n) == e) {
        number = m.nodeNumber(n);
        dof = d;
        return true;
      }
  return false;
}

// " Equation ... has no stiffness" naming the node and DOF of equation e.
void reportZeroRow(Session& s, ParkedModel& pm, int e) {
  int number = 0, d = 0;
  if (equationOwner(s, pm, e, number, d))
    printf77(s, "(' Equation',I4,' has no stiffness: Nodepoint',I5,' dir ',A2,' - is a support missing?')", e, number,
             analysis::dofName(d));
}

// "Nodepoint N dir D" of equation e.
std::string equationName(Session& s, ParkedModel& pm, int e) {
  int number = 0, d = 0;
  if (equationOwner(s, pm, e, number, d))
    return "Nodepoint " + std::to_string(number) + " dir " + analysis::dofName(d);
  return "equation " + std::to_string(e);
}

// A singular free block is a mechanism, and the zero pivot falls wherever
// elimination ends, not where a support is missing.  So each singular pivot
// is turned into the motion itself (the null vector of the factors, by back
// substitution from that pivot) and the DOFs that move in it are named,
// largest first.  Each motion is checked against K itself (the singular
// pivots before it are only held at zero, and a negligible pivot may be
// no more than poor conditioning); a singular block with no motion that
// passes is reported by the equation of its first singular pivot.
void reportMechanisms(Session& s, ParkedModel& pm, const solvers::OperandCopy& k, const float* lu,
                      const std::vector<bool>& singular) {
  constexpr int kNamed = 6;             // DOFs named before "and N more"
  constexpr double kMoving = 1.0e-3;    // share of the largest motion that counts as moving
  constexpr double kResidual = 1.0e-3;  // largest force K x of a true mechanism, relative to its row's terms
  const int n = k.rows;
  std::vector<std::string> told;
  for (int j = 1; j <= n; ++j) {
    if (!singular[j - 1]) continue;
    const std::vector<double> x = mechanism::nullVector(n, lu, j, singular);
    if (mechanism::relativeResidual(n, k.values.data(), x) > kResidual) continue;
    const std::vector<int> moving = mechanism::movingEquations(x, kMoving);
    if (moving.empty()) continue;
    std::string list;
    for (size_t i = 0; i < moving.size() && i < kNamed; ++i)
      list += (i ? ", " : "") + equationName(s, pm, moving[i]);
    if (moving.size() > kNamed) list += " and " + std::to_string(moving.size() - kNamed) + " more";
    if (std::find(told.begin(), told.end(), list) != told.end()) continue;
    told.push_back(list);
    reportWarning(s, "The stiffness is singular: a mechanism moves " + list + " - is a support missing?");
  }
  if (!told.empty()) return;
  for (int j = 1; j <= n; ++j)
    if (singular[j - 1]) {
      reportWarning(s, "The stiffness is nearly singular: the pivot of " + equationName(s, pm, j) +
                           " is negligible - is a support missing?");
      return;
    }
}

// After the LU driver: free equations whose pivot was replaced by the tiny
// value, or came out below 1.0E-5 of the equation's own diagonal (the
// single-precision form of a zero pivot), make the block singular.
void diagnosePivots(Session& s, const solvers::OperandCopy& k, int nf) {
  Library& lib = s.lib;
  const int c = findMatrixNamed(lib, k.name + kMarker);
  if (c == 0) return;
  solvers::OperandCopy lu;
  if (!solvers::copyMatrix(s, c, 4, lu)) return;
  releaseSlot(lib, 4);
  const int n = k.rows;
  if (lu.rows != n || static_cast<int>(lu.values.size()) < n * n) return;
  ParkedModel pm(s);
  if (!pm.ok) return;
  std::vector<bool> singular(n, false);
  bool any = false;
  for (int j = 1; j <= std::min(n, nf); ++j) {
    const float pivot = lu.values[(j - 1) * n + (j - 1)];
    const float diag = std::fabs(k.values[(j - 1) * n + (j - 1)]);
    if (pivot == s.ctl.tiny || std::fabs(pivot) <= 1.0e-5f * diag) singular[j - 1] = any = true;
  }
  if (any) reportMechanisms(s, pm, k, lu.values.data(), singular);
}

// After a failed LU factorisation: free equations whose row of K is zero.
void diagnoseZeroRows(Session& s, const solvers::OperandCopy& k, int nf) {
  ParkedModel pm(s);
  if (!pm.ok) return;
  const int n = k.rows;
  for (int i = 1; i <= std::min(n, nf); ++i) {
    bool zero = true;
    for (int j = 1; j <= k.cols && zero; ++j) zero = k.values[(j - 1) * n + (i - 1)] == 0.0f;
    if (zero) reportZeroRow(s, pm, i);
  }
}

}  // namespace

int cmdFemsolve(Session& s) {
  Library& lib = s.lib;
  FeState& fe = s.fe;
  ControlRecord& c = s.ctl;
  if (lib.found[1] <= 0) return raiseError(s, err::kSolveMatrixMissing);
  const ErrorMark before = errorMark(s);
  const int ndof = fe.mfem(), nf = fe.nfem();

  if (!fe.dofsNumbered) raiseError(s, err::kFemsolveNotNumbered);
  if (!fe.vectorsSet) raiseError(s, err::kFemsolveVectorsStale);
  if (locateFeModel(s) == 0 || ndof < 1 || ndof > kMaxEquations || nf < 0 || nf > ndof)
    raiseError(s, err::kFemsolveModelInconsistent);
  if (!(lib.dir[lib.found[1]].attr & (attr::kAssembled1 | attr::kAssembled2)))
    raiseError(s, err::kFemsolveNotStiffness);
  // The solution is of the free block only: the full matrix of an
  // unsupported structure is singular, and solving it gives numbers that
  // look like results.  Its order is known once the equations are numbered.
  if (fe.dofsNumbered && (lib.dir[lib.found[1]].rows != nf || lib.dir[lib.found[1]].cols != nf))
    raiseError(s, err::kSolveOrder);
  if (lib.found[3] <= 0 || !(lib.dir[lib.found[3]].attr & attr::kLoadVector)) raiseError(s, err::kFemsolveNoLoadVector);
  // K was checked against the model before the handler (the command table
  // marks it).  The prescribed values in U are indexed by
  // equations: made before the equations were numbered again they belong
  // to other numbers.  (A U solved before a model change is only replaced.)
  provenance::requireCurrent(s, lib.found[2], provenance::Need::Numbered);
  if (lib.found[2] == 0 || lib.found[2] == -1) {
    if (fe.nonZeroPrescribed) {
      raiseError(s, err::kFemsolvePrescribed);
    } else if (!errorQueued(s, before) && lib.found[2] == 0) {
      if (solvers::createInSlot(s, 2, lib.argName[2].str(), ndof, 1, 3)) return 1;
      std::vector<float> zeros(ndof, 0.0f);
      if (solvers::writeSlot(s, 2, zeros.data(), ndof)) return 1;
    }
  }
  if (errorQueued(s, before)) return 1;
  // F after its own checks: loads changed since setbc are its error 142.
  if (provenance::requireCurrent(s, lib.found[3], provenance::Need::Current)) return 1;

  // The prescribed values as U holds them now.
  std::vector<float> saved(ndof, 0.0f);
  int uRows = 0;
  if (lib.found[2] > 0) {
    solvers::OperandCopy u;
    if (solvers::copyOperand(s, 2, u)) {
      uRows = u.rows;
      for (int i = 0; i < std::min(ndof, u.rows); ++i) saved[i] = u.values[i];
    }
  }
  if (fe.nonZeroPrescribed) {
    if (uRows < ndof) return raiseError(s, err::kFemsolveDisplacementRows);
    const std::string corrected = lib.argName[3].str() + kMarker;
    if (findMatrixNamed(lib, corrected) == 0) return raiseError(s, err::kResultIsOperand);
    lib.argName[3].assign(corrected);
    int i = 0;
    if (fetchOperand(s, 3, i) == 0) return raiseError(s, err::kResultIsOperand);
    lib.found[3] = static_cast<int8_t>(i);
    if (provenance::requireCurrent(s, i, provenance::Need::Current)) return 1;
  }
  // The names the solution is made from, for its provenance.
  const std::string kName = lib.dir[lib.found[1]].name.str(), fName = lib.argName[3].str();
  const uint8_t inputParts =
      static_cast<uint8_t>(lib.dir[lib.found[1]].prov.parts | lib.dir[lib.found[3]].prov.parts);

  solvers::OperandCopy k, f;
  solvers::copyOperand(s, 1, k);
  solvers::copyOperand(s, 3, f);
  // The constrained rows of every load case keep the prescribed values.
  const int cases = std::max(f.cols, 1);
  std::vector<float> kept(static_cast<size_t>(ndof) * cases);
  for (int col = 0; col < cases; ++col) std::copy(saved.begin(), saved.end(), kept.begin() + col * ndof);
  KeptEntries keep{kept.data(), ndof, cases, nf + 1, ndof};

  const char method = optionChar(c);
  const bool lu = method == 0;
  const int rc = solveDriver(s, {method, true, &keep});
  if (rc == 0) {
    // Solved from K and F as they are now: U comes from what they came
    // from, the structure and the loads.
    const uint8_t parts = static_cast<uint8_t>(inputParts | provenance::kStructure | provenance::kLoads);
    std::string f = fName;
    if (!f.empty() && f.back() == kMarker) f.pop_back();
    const std::string uName = lib.argName[2].str();
    provenance::stamp(lib, uName, provenance::stampNow(s, Provenance::Maker::Solution, parts, uName, kName, f, true));
  }
  if (lu && k.rows == k.cols && k.rows > 0) {
    if (rc == 0)
      diagnosePivots(s, k, nf);
    else
      diagnoseZeroRows(s, k, nf);
  }
  return rc;
}

}  // namespace velor
