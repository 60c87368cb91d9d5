#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "matrix/command_support.h"
#include "solvers/eigen_kernel.h"
#include "solvers/solver_operands.h"

namespace velor {

namespace {

// Every eigenvalue comes out to about the rounding of the largest one.  A
// stiffness form K x = w2 M x of a supported structure has only positive
// eigenvalues, its lowest modes the smallest: once these span six decades
// the fundamental is off by 0.1 % and more (fewer than three correct
// digits), and the user must learn it and the form that keeps them.  A
// spectrum that reaches zero or below (a flexibility form with massless
// directions, a geometric stiffness) holds zeros of rounding, not modes,
// and is left alone.
void warnIfStiffSpectrum(Session& s, const std::string& lName, const float* d, int r) {
  constexpr double kStiffSpread = 1.0e6;
  if (r < 2) return;
  double largest = 0.0, smallest = HUGE_VAL;
  for (int k = 0; k < r; ++k) {
    if (!(d[k] > 0.0f)) return;
    largest = std::max(largest, double(d[k]));
    smallest = std::min(smallest, double(d[k]));
  }
  // Values that are all infinite (an overflow, printed as Infinity) have
  // no spread to tell.
  if (largest < kStiffSpread * smallest || std::isinf(smallest)) return;
  // By logarithms, and at most 999: the quotient of a huge (or infinite)
  // largest value and a tiny smallest one is no number an int can hold.
  const double spread = std::log10(largest) - std::log10(smallest);
  const int decades = static_cast<int>(std::min(spread, 999.0));
  reportWarning(s, "the eigenvalues in " + lName + " span " + std::to_string(decades) +
                       " decades: the smallest carry fewer than 3 correct digits in 32-bit arithmetic;"
                       " if they are the lowest modes, use the flexibility form (help eigen)");
}

// The reduction and the QL steps store their row sums, shifts and
// off-diagonal values in single precision: for a matrix whose values come
// within a few times the largest float (127 of them in a row sum) these
// pass its range, and the eigenvalues came out finite and wrong.  A matrix
// with a value beyond 2^100 is solved scaled by a power of two, which is
// exact, and its eigenvalues are scaled back (an eigenvalue beyond the
// range then becomes the infinity it is).  Returns the power taken out
// (0: the matrix as it is).
int scaleDownLarge(int n, std::vector<float>& z) {
  float largest = 0.0f;
  for (int j = 0; j < n; ++j)
    for (int i = j; i < n; ++i) largest = std::max(largest, std::fabs(z[static_cast<size_t>(j) * n + i]));
  if (!(largest > 0x1p100f) || std::isinf(largest)) return 0;
  int power = 0;
  std::frexp(largest, &power);
  for (float& v : z) v = std::ldexp(v, -power);
  return power;
}

}  // namespace

// eigen A V L: eigenvectors of the symmetric A (its lower triangle) into V,
// eigenvalues in descending order into L.
int cmdEigen(Session& s) {
  Library& lib = s.lib;
  // V and L are written one after the other from work arrays that A's
  // values feed: results that share a name (with each other or with A)
  // would leave one of them holding the other's values.
  if (sameOperandName(lib, 2, 1) || sameOperandName(lib, 3, 1) || sameOperandName(lib, 2, 3))
    return raiseError(s, err::kResultIsOperand);
  solvers::OperandCopy a;
  const bool haveA = solvers::copyOperand(s, 1, a);
  // A missing A has no rows: the creation of V then refuses the size.
  const int n = haveA ? a.rows : 0;
  if (haveA && a.cols != n) return raiseError(s, err::kEigenSize);

  const int oldV = lib.found[2];
  if (oldV > 0 && (lib.dir[oldV].rows != n || lib.dir[oldV].cols != n)) return raiseError(s, err::kEigenSize);
  const int oldL = lib.found[3];
  if (oldL > 0 && lib.dir[oldL].rows > n) return raiseError(s, err::kEigenSize);
  if (oldV <= 0 && solvers::createInSlot(s, 2, lib.argName[2].str(), n, n, 3)) return 1;
  if (oldL <= 0 && solvers::createInSlot(s, 3, lib.argName[3].str(), n, 1, 3)) return 1;
  // Creations may have renumbered the directory: take V and L by name.
  const std::string vName = oldV > 0 ? lib.dir[oldV].name.str() : lib.argName[2].str();
  const std::string lName = oldL > 0 ? lib.dir[oldL].name.str() : lib.argName[3].str();

  std::vector<float> z(a.values.begin(), a.values.begin() + n * n);
  std::vector<float> d(n), e(n);
  const int power = scaleDownLarge(n, z);
  const int unresolved = eigen::symmetricEigen(n, z.data(), d.data(), e.data());
  for (float& value : d) value = std::ldexp(value, power);
  for (int k = 0; k < unresolved; ++k) raiseError(s, err::kEigenNotSettled);

  const int v = findMatrixNamed(lib, vName);
  if (!solvers::holdInSlot(s, 2, v)) return raiseError(s, err::kNoMatrixInSlot2);
  if (solvers::writeSlot(s, 2, z.data(), n * n)) return 1;
  // Only the first r values of L change: its other columns keep theirs.
  const int lMat = findMatrixNamed(lib, lName);
  if (!solvers::holdInSlot(s, 3, lMat)) return raiseError(s, err::kNoMatrixInSlot3);
  const int r = std::min<int>(lib.dir[lMat].rows, n);
  std::copy_n(d.begin(), r, lib.work[3].begin());
  if (storeOperand(s, 3)) return 1;
  warnIfStiffSpectrum(s, lName, d.data(), r);
  if (unresolved > 0) {
    // Error 34 tells the user that the other results were stored: the error
    // menu must not take V and L away as products of a failed line.
    for (const std::string& name : {vName, lName})
      if (const int m = findMatrixNamed(lib, name); m > 0) lib.dir[m].createdBy = 0;
  }
  return errorQueued(s) ? 1 : 0;
}

}  // namespace velor
