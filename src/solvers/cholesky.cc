#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "solvers/cholesky_kernel.h"
#include "solvers/solver_operands.h"

namespace velor {

// factor A [U]: the upper Cholesky factor of A into U, or into A itself.
// Nothing is stored unless A is positive definite.
int cmdFactor(Session& s) {
  Library& lib = s.lib;
  solvers::OperandCopy a;
  if (!solvers::copyOperand(s, 1, a)) return raiseError(s, err::kFactorMatrixMissing);
  const int n = a.rows;
  if (a.cols != n) return raiseError(s, err::kFactorNotSquare);

  std::vector<float> u(static_cast<size_t>(n) * n);
  const std::vector<int> failed = cholesky::factorise(n, a.values.data(), u.data());
  for (size_t k = 0; k < failed.size(); ++k) raiseError(s, err::kNotPositiveDefinite);
  if (!failed.empty()) return 1;

  if (lib.found[2] == -1) {
    const int i = findMatrixNamed(lib, a.name);
    if (!solvers::holdInSlot(s, 1, i)) return raiseError(s, err::kFactorMatrixMissing);
    return solvers::writeSlot(s, 1, u.data(), n * n);
  }
  const int old = lib.found[2];
  const bool otherSize = old > 0 && (lib.dir[old].rows != n || lib.dir[old].cols != n);
  if (solvers::createInSlot(s, 2, lib.argName[2].str(), n, n, otherSize ? 6 : 3)) return 1;
  return solvers::writeSlot(s, 2, u.data(), n * n);
}

}  // namespace velor
