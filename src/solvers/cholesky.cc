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

  // The factor of an assembled stiffness is still that assembly's: it
  // keeps the record of what it was made from, so that femsolve/C refuses
  // it once the model has changed, as it would the stiffness itself.
  const int source = findMatrixNamed(lib, a.name);
  const Provenance made = source > 0 ? lib.dir[source].prov : Provenance{};
  auto keepRecord = [&](int status, const std::string& name) {
    if (const int i = findMatrixNamed(lib, name); status == 0 && i > 0) lib.dir[i].prov = made;
    return status;
  };
  if (lib.found[2] == -1) {
    if (!solvers::holdInSlot(s, 1, source)) return raiseError(s, err::kFactorMatrixMissing);
    return keepRecord(solvers::writeSlot(s, 1, u.data(), n * n), a.name);
  }
  const int old = lib.found[2];
  const bool otherSize = old > 0 && (lib.dir[old].rows != n || lib.dir[old].cols != n);
  if (solvers::createInSlot(s, 2, lib.argName[2].str(), n, n, otherSize ? 6 : 3)) return 1;
  return keepRecord(solvers::writeSlot(s, 2, u.data(), n * n), lib.argName[2].str());
}

}  // namespace velor
