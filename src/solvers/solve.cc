#include "solvers/solve.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "solvers/cholesky_kernel.h"
#include "solvers/householder.h"
#include "solvers/ldlt.h"
#include "solvers/solver_operands.h"

namespace velor {

namespace {

using solvers::OperandCopy;

// Right-hand sides laid out with leading dimension ld (rows beyond B's are 0).
std::vector<float> columnsOf(const OperandCopy& b, int ld) {
  // Starts as zeros so that rows beyond B's are defined; when ld is smaller than B's row count,
  // the surplus rows are dropped.
  std::vector<float> v(static_cast<size_t>(ld) * b.cols, 0.0f);
  for (int c = 0; c < b.cols; ++c)
    for (int r = 0; r < std::min(ld, b.rows); ++r) v[c * ld + r] = b.values[c * b.rows + r];
  return v;
}

// A Cholesky factor is upper triangular: a value below the diagonal means
// the matrix was never factorised, and the solution with it means nothing.
bool holdsValuesBelowDiagonal(const OperandCopy& a) {
  for (int j = 0; j < a.cols; ++j)
    for (int i = j + 1; i < a.rows; ++i)
      if (a.values[j * a.rows + i] != 0.0f) return true;
  return false;
}

}  // namespace

int solveDriver(Session& s, const SolveRequest& request) {
  Library& lib = s.lib;
  if (lib.found[1] <= 0) return raiseError(s, err::kSolveMatrixMissing);
  const char method = request.method;
  const bool femsolve = request.femsolve;
  const KeptEntries* kept = request.kept;
  if (method == 0) return luDriver(s, femsolve ? lu_variant::kFemSolve : lu_variant::kSolve, kept);

  OperandCopy a, b;
  if (!solvers::copyOperand(s, 1, a)) return raiseError(s, err::kSolveMatrixMissing);
  if (!solvers::copyOperand(s, 3, b)) return raiseError(s, err::kSolveThirdMissing);
  const int n = a.rows, cols = a.cols, m = b.cols;
  if (b.rows < n) return raiseError(s, err::kRightHandSideShort);
  if (lib.found[2] == -1) return raiseError(s, err::kSolutionNotNamed);
  if (!femsolve && b.rows > n) warnRowsUnused(s, b.name, b.rows, n);
  const bool known = method == 'C' || method == 'H' || method == 'M';
  if ((method == 'C' || method == 'M') && cols != n) return raiseError(s, err::kNotSquare);

  // X: the solution has as many rows as A has columns (least squares).  A
  // result of another shape is made anew; femsolve keeps a taller vector.
  const int needRows = method == 'H' ? cols : n;
  int xRows = needRows;
  const int oldX = lib.found[2];
  if (oldX > 0 && femsolve && lib.dir[oldX].rows >= needRows && lib.dir[oldX].cols == m)
    xRows = lib.dir[oldX].rows;

  if (!known) {
    // Nothing to compute: X keeps its values (or is made, of zeros).  A
    // mistyped letter would otherwise leave an X that looks solved.
    const std::string word = femsolve ? "femsolve" : "solve";
    const char typed = s.ctl.cmdLine(s.ctl.slashPos);
    const std::string letter = typed == ' ' ? std::string("a blank") : "\"" + std::string(1, typed) + "\"";
    reportWarning(s, word + "/" + (typed == ' ' ? std::string() : std::string(1, typed)) + ": " + letter +
                         " is not a method (C, H or M): nothing is solved, " + lib.argName[2].str() +
                         (oldX > 0 ? " keeps its values" : " is made of zeros"));
    if (oldX > 0) return 0;
    if (solvers::createInSlot(s, 2, lib.argName[2].str(), xRows, m, 3)) return 1;
    std::vector<float> zeros(static_cast<size_t>(xRows) * m, 0.0f);
    return solvers::writeSlot(s, 2, zeros.data(), xRows * m);
  }

  std::vector<float> x = columnsOf(b, xRows);
  if (method == 'C') {
    // A holds the upper factor made by factor.
    // Solving with the matrix itself gives numbers wrong by orders of
    // magnitude that look like an answer: refused.
    if (holdsValuesBelowDiagonal(a)) return raiseError(s, err::kNotAFactor);
    std::vector<float> u(a.values.begin(), a.values.begin() + n * n);
    for (int i = 0; i < n; ++i)
      if (u[i * n + i] == 0.0f) return raiseError(s, err::kSingularMatrix);
    cholesky::solve(n, u.data(), m, x.data(), xRows);
  } else if (method == 'M') {
    std::vector<float> f(a.values.begin(), a.values.begin() + n * n);
    if (!ldlt::factorise(n, f.data())) return raiseError(s, err::kSingularMatrix);
    ldlt::solve(n, f.data(), m, x.data(), xRows);
  } else {
    const int ld = std::max(n, cols);
    std::vector<double> aw(a.values.begin(), a.values.begin() + n * cols);
    std::vector<double> bw(static_cast<size_t>(ld) * m, 0.0);
    for (int c = 0; c < m; ++c)
      for (int r = 0; r < n; ++r) bw[c * ld + r] = b.values[c * b.rows + r];
    const int rank = householder::leastSquares(n, cols, aw.data(), n, m, bw.data(), ld);
    // A stiffness of lower rank is a mechanism: the shortest least-squares
    // displacements it gives need not balance the loads, and would pass
    // for an answer unless the user is told.
    if (femsolve && rank < cols)
      reportWarning(s, "The stiffness is singular (rank " + std::to_string(rank) + " of " + std::to_string(cols) +
                           "): U is the shortest least-squares solution and need not balance the loads"
                           " - is a support missing?");
    for (int c = 0; c < m; ++c)
      for (int r = 0; r < cols; ++r) x[c * xRows + r] = static_cast<float>(bw[c * ld + r]);
  }
  restoreKept(kept, x.data(), xRows, m);

  if (solvers::createInSlot(s, 2, lib.argName[2].str(), xRows, m, 3)) return 1;
  return solvers::writeSlot(s, 2, x.data(), xRows * m);
}

int cmdSolve(Session& s) { return solveDriver(s, {optionChar(s.ctl), false, nullptr}); }

}  // namespace velor
