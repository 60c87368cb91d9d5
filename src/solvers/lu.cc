#include "solvers/lu.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "solvers/lu_kernel.h"
#include "solvers/solver_operands.h"

namespace velor {

namespace {

using solvers::OperandCopy;

// A factorisation as the companion matrix keeps it: n*n values, then the
// pivot list and the sign packed as 16-bit words.  A stored one is used where
// its slot holds it; a new one lives in `owned`.
struct Factorisation {
  int n = 0;
  const float* lu = nullptr;
  std::vector<float> owned;
  std::array<int16_t, kMaxDim> pivot{};
  int16_t sign = 1;
  uint8_t attr = 0;
  int companion = 0;  // the companion's matrix number once it exists
};

// Values a companion of an n x n matrix needs: n*n, then room for n + 1
// 16-bit words.
int companionValues(int n) { return n * n + n + 1; }

void packPivots(const Factorisation& f, float* values) {
  char* words = reinterpret_cast<char*>(values + f.n * f.n);
  std::memcpy(words, f.pivot.data(), sizeof(int16_t) * f.n);
  std::memcpy(words + sizeof(int16_t) * f.n, &f.sign, sizeof(int16_t));
}

// Takes the stored factorisation of matrix c as operand 1 (slot 1), reading
// it in place; false when it cannot be one of an n x n matrix (wrong size,
// or a pivot list that does not fit).
bool useCompanion(Session& s, int c, int n, Factorisation& f) {
  const MatEntry& e = s.lib.dir[c];
  if (e.rows != n || e.cols != n || e.recCount * kRecordValues < companionValues(n)) return false;
  if (!solvers::holdInSlot(s, 1, c)) return false;
  const float* values = s.lib.work[1].data();
  const char* words = reinterpret_cast<const char*>(values + n * n);
  std::memcpy(f.pivot.data(), words, sizeof(int16_t) * n);
  std::memcpy(&f.sign, words + sizeof(int16_t) * n, sizeof(int16_t));
  if (!lu::pivotsValid(n, f.pivot.data(), f.sign)) return false;
  f.n = n;
  f.lu = values;
  f.attr = s.lib.dir[s.lib.slot[1].mat].attr;
  f.companion = s.lib.slot[1].mat;
  return true;
}

// True when result matrix i (operand 2) already has the shape rows x cols
// and can take the result in its own slot: it is neither the right-hand side
// nor the factorisation being used.
bool reusableResult(const Library& lib, int i, int rows, int cols, int rhs, const Factorisation& f) {
  if (i <= 0 || i > lib.matCount || i == rhs || i == f.companion) return false;
  const MatEntry& e = lib.dir[i];
  return e.rows == rows && e.cols == cols;
}

// The widening exponent field of the determinant line.
const char* exponentField(long e) {
  const long a = e < 0 ? -e : e;
  if (a > 10000000) return "I9.8";
  if (a > 1000000) return "I8.7";
  if (a > 100000) return "I7.6";
  if (a >= 10000) return "I6.5";
  if (a >= 1000) return "I5.4";
  if (a >= 100) return "I4.3";
  return "I3.2";
}

void reportDeterminant(Session& s, const Factorisation& f, bool signOnly) {
  if (signOnly) {
    const float sign = static_cast<float>(lu::determinantSign(f.n, f.sign, f.lu));
    report(s, "(' Sign of Determinant =',F5.0)", sign);
    return;
  }
  const lu::Determinant d = lu::determinant(f.n, f.sign, f.lu);
  std::string layout = "(24H Determinant of Matrix =,F12.8,1HE,";
  layout += exponentField(d.exponent);
  layout += ")";
  std::string line = fmt::format(layout, d.mantissa, d.exponent);
  // The exponent field starts after the text, the mantissa and the "E".
  constexpr size_t kExponentColumn = 24 + 12 + 1;
  if (line.size() > kExponentColumn && line[kExponentColumn] == ' ') line[kExponentColumn] = '+';
  s.ctl.cmdLine.set(line);
  printf77(s, "(1X,A)", line);
  scrollAndShow(s);
}

void warnSingular(Session& s, const std::string& name, const lu::SingularPivot& p) {
  reportWarning(s, name + " is singular to working precision: pivot " + std::to_string(p.step) + " (row " +
                       std::to_string(p.row) + " of " + name +
                       ") is zero; its inverse, solutions and determinant are meaningless");
}

// Releases every slot that holds matrix i: its values are about to change.
void releaseHolders(Library& lib, int i) {
  for (int t = 1; t <= 4; ++t)
    if (lib.slot[t].mat == i) releaseSlot(lib, t);
}

int invertInto(Session& s, const Factorisation& f, const OperandCopy& a) {
  Library& lib = s.lib;
  const int n = f.n;
  int result;
  // Slot 2 takes matrix i for the inverse; its old values are not read,
  // since every one of them is replaced.
  auto takeForInverse = [&](int i) {
    releaseHolders(lib, i);
    lib.slot[2] = Slot{static_cast<int16_t>(n), static_cast<int16_t>(n), static_cast<int16_t>(i),
                       static_cast<int16_t>(n * n)};
    lib.found[2] = static_cast<int8_t>(i);
    lib.dir[i].slot = 2;
  };
  if (lib.found[2] == -1) {
    // No second name: A itself becomes its inverse.
    result = findMatrixNamed(lib, a.name);
    if (result == 0) return raiseError(s, err::kLuMatrixMissing);
    takeForInverse(result);
  } else if (reusableResult(lib, lib.found[2], n, n, 0, f)) {
    // A result of the right size takes the inverse in place.
    result = lib.found[2];
    takeForInverse(result);
  } else {
    // A result of another size is made anew with the size of the inverse.
    if (solvers::createInSlot(s, 2, lib.argName[2].str(), n, n, 3)) return 1;
    result = lib.slot[2].mat;
  }
  // The factorisation is in slot 1 or in memory of its own, never in slot 2.
  lu::invert(n, f.lu, f.pivot.data(), lib.work[2].data());
  lib.slot[2].length = static_cast<int16_t>(n * n);
  lib.dir[result].attr = a.attr;
  return storeOperand(s, 2);
}

int solveInto(Session& s, int variant, const Factorisation& f, const KeptEntries* kept) {
  Library& lib = s.lib;
  const int n = f.n;
  if (lib.found[2] == -1) return raiseError(s, err::kSolutionNotNamed);
  OperandCopy b;
  if (!solvers::copyOperand(s, 3, b, false)) return raiseError(s, err::kRightHandSideMissing);
  if (b.rows < n) return raiseError(s, err::kRightHandSideShort);
  // femsolve's load vector is taller by design (its constrained rows);
  // anywhere else rows of B beyond A's would be dropped unseen.
  if (variant == lu_variant::kSolve && b.rows > n) warnRowsUnused(s, b.name, b.rows, n);
  const int m = b.cols;

  // The shape of X: n x m; femsolve keeps a taller displacement vector, whose
  // further rows hold the constrained equations.
  int xRows = n;
  uint8_t xAttr = 0;
  const int oldX = lib.found[2];
  if (oldX > 0) {
    const MatEntry& e = lib.dir[oldX];
    if (variant == lu_variant::kFemSolve && e.rows >= n && e.cols == m) xRows = e.rows;
    if (e.rows == xRows && e.cols == m) xAttr = e.attr;
  }

  const float* bValues = nullptr;
  if (reusableResult(lib, oldX, xRows, m, b.mat, f) && lib.slot[2].mat != b.mat) {
    // X already has the right shape and is not B: the right-hand sides are
    // laid into X's own slot and solved there.
    bValues = solvers::heldValues(s, b.mat, 3);
    if (bValues == nullptr) return raiseError(s, err::kRightHandSideMissing);
    if (!solvers::holdInSlot(s, 2, oldX)) return raiseError(s, err::kNoMatrixInSlot2);
  } else {
    // X is made (anew): B is copied first, since making X may take the slot
    // that holds B (solve A B B).
    if (!solvers::copyOperand(s, 3, b)) return raiseError(s, err::kRightHandSideMissing);
    bValues = b.values.data();
    if (solvers::createInSlot(s, 2, lib.argName[2].str(), xRows, m, 3)) return 1;
  }
  const int x = lib.slot[2].mat;

  float* values = lib.work[2].data();
  const int copied = std::min(xRows, b.rows);
  for (int c = 0; c < m; ++c) {
    std::copy_n(bValues + static_cast<size_t>(c) * b.rows, copied, values + static_cast<size_t>(c) * xRows);
    std::fill(values + static_cast<size_t>(c) * xRows + copied, values + static_cast<size_t>(c + 1) * xRows, 0.0f);
  }
  lu::substitute(n, f.lu, f.pivot.data(), m, values, xRows);

  if (b.attr & attr::kLoadVector) xAttr = attr::kDisplacement;
  if (variant == lu_variant::kFemSolve) {
    restoreKept(kept, values, xRows, m);
  } else {
    xAttr = static_cast<uint8_t>(f.attr | b.attr);
  }
  lib.dir[x].attr = xAttr;
  lib.slot[2].length = static_cast<int16_t>(xRows * m);
  return storeOperand(s, 2);
}

}  // namespace

void warnRowsUnused(Session& s, const std::string& b, int rows, int used) {
  const std::string dropped = rows == used + 1 ? "row " + std::to_string(rows) + " of " + b + " is"
                                               : "rows " + std::to_string(used + 1) + " .. " + std::to_string(rows) +
                                                     " of " + b + " are";
  reportWarning(s, b + " has " + std::to_string(rows) + " rows, the matrix " + std::to_string(used) + ": " + dropped +
                       " not used");
}

void restoreKept(const KeptEntries* kept, float* x, int xRows, int xCols) {
  if (kept == nullptr || kept->values == nullptr) return;
  const int cols = std::min(kept->cols, xCols);
  const int last = std::min(kept->last, xRows);
  for (int c = 0; c < cols; ++c)
    for (int r = std::max(kept->first, 1); r <= last; ++r)
      x[c * xRows + (r - 1)] = kept->values[c * kept->ld + (r - 1)];
}

int luDriver(Session& s, int variant, const KeptEntries* kept) {
  Library& lib = s.lib;
  OperandCopy a;
  if (!solvers::copyOperand(s, 1, a)) return raiseError(s, err::kLuMatrixMissing);
  const int n = a.rows;
  if (a.cols != n) return raiseError(s, err::kNotSquare);

  // The stored factorisation is used as it is, read where it is loaded.  One
  // that cannot belong to an n x n matrix (A was made anew with another
  // size) is replaced.
  const std::string companionName = a.name + kMarker;
  Factorisation f;
  bool stored = false;
  const int aMat = findMatrixNamed(lib, a.name);
  const uint32_t aWritten = aMat != 0 ? lib.dir[aMat].writtenAt : 0;
  const int companion = findMatrixNamed(lib, companionName);
  if (companion != 0) stored = useCompanion(s, companion, n, f);
  if (stored && lib.dir[f.companion].writtenAt < aWritten) {
    // Kept on purpose (the factorisation outlives changes of A), but never
    // silently: the user learns that the old one is used, and how to drop it.
    reportWarning(s, a.name + " changed: old factorisation used (delete/s " + a.name + " drops it)");
  }
  if (!stored) {
    // A companion that could not be used was loaded into slot 1: A, found
    // by name, is operand 1 again.
    if (companion != 0 && !solvers::copyMatrix(s, findMatrixNamed(lib, a.name), 1, a))
      return raiseError(s, err::kLuMatrixMissing);
    f = Factorisation{};
    f.n = n;
    f.owned.assign(a.values.begin(), a.values.begin() + n * n);
    f.lu = f.owned.data();
    f.attr = a.attr;
    std::array<float, kMaxDim> scale{};
    if (variant == lu_variant::kInvertUnstored) {
      if (!lu::decompose(n, f.owned.data(), f.pivot.data(), f.sign, scale.data()))
        return raiseError(s, err::kSingularMatrix);
    } else {
      if (solvers::createInSlot(s, 4, companionName, n, n, 4)) return 1;
      if (!lu::decompose(n, f.owned.data(), f.pivot.data(), f.sign, scale.data()))
        return raiseError(s, err::kSingularMatrix);
      const int comp = lib.slot[4].mat;
      float* values = lib.work[4].data();
      std::copy(f.owned.begin(), f.owned.end(), values);
      std::fill(values + f.owned.size(), values + lib.slot[4].length, 0.0f);
      packPivots(f, values);
      lib.dir[comp].attr = a.attr;
      f.companion = comp;
      if (storeOperand(s, 4)) return 1;
    }
  }

  // The zero pivot stays replaced (the substitution must go on), but what
  // comes out of it is noise of the size of 1E38 and must not pass for an
  // answer.
  // femsolve tells a singular stiffness in its own terms: the mechanism and
  // the DOFs that move in it.
  if (variant != lu_variant::kFemSolve)
    // a keeps A's values as they were: the pivots are judged against the
    // terms they came from.
    if (const lu::SingularPivot p = lu::singularPivot(n, f.lu, f.pivot.data(), a.values.data()); p.step != 0)
      warnSingular(s, a.name, p);

  int status = 0;
  switch (variant) {
    case lu_variant::kDecompose:
      break;
    case lu_variant::kInvert:
    case lu_variant::kInvertUnstored:
      status = invertInto(s, f, a);
      break;
    case lu_variant::kSolve:
    case lu_variant::kFemSolve:
      status = solveInto(s, variant, f, kept);
      break;
    case lu_variant::kDeterminant:
    case lu_variant::kDeterminantSign:
      reportDeterminant(s, f, variant == lu_variant::kDeterminantSign);
      break;
    default:
      break;
  }
  if (status) return status;
  releaseSlot(lib, 1);
  releaseSlot(lib, 4);
  releaseSlot(lib, 2);
  return 0;
}

int cmdDecomposition(Session& s) {
  // Any option after "/" asks determinan for the sign alone.
  const bool signOnly = s.ctl.cmdVariant == lu_variant::kDeterminant && s.ctl.slashPos != 0;
  return luDriver(s, signOnly ? lu_variant::kDeterminantSign : s.ctl.cmdVariant);
}

}  // namespace velor
