#include <algorithm>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "solvers/eigen_kernel.h"
#include "solvers/solver_operands.h"

namespace velor {

// eigen A V L: eigenvectors of the symmetric A (its lower triangle) into V,
// eigenvalues in descending order into L.
int cmdEigen(Session& s) {
  Library& lib = s.lib;
  solvers::OperandCopy a;
  const bool haveA = solvers::copyOperand(s, 1, a);
  // A missing A has no rows: the creation of V then refuses the size.
  const int n = haveA ? a.rows : 0;
  if (haveA && a.cols != n) return raiseError(s, 33);

  const int oldV = lib.found[2];
  if (oldV > 0 && (lib.dir[oldV].rows != n || lib.dir[oldV].cols != n)) return raiseError(s, 33);
  const int oldL = lib.found[3];
  if (oldL > 0 && lib.dir[oldL].rows > n) return raiseError(s, 33);
  if (oldV <= 0 && solvers::createInSlot(s, 2, lib.argName[2].str(), n, n, 3)) return 1;
  if (oldL <= 0 && solvers::createInSlot(s, 3, lib.argName[3].str(), n, 1, 3)) return 1;
  // Creations may have renumbered the directory: take V and L by name.
  const std::string vName = oldV > 0 ? lib.dir[oldV].name.str() : lib.argName[2].str();
  const std::string lName = oldL > 0 ? lib.dir[oldL].name.str() : lib.argName[3].str();

  std::vector<float> z(a.values.begin(), a.values.begin() + n * n);
  std::vector<float> d(n), e(n);
  const int unresolved = eigen::symmetricEigen(n, z.data(), d.data(), e.data());
  for (int k = 0; k < unresolved; ++k) raiseError(s, 34);

  const int v = findMatrixNamed(lib, vName);
  if (!solvers::holdInSlot(s, 2, v)) return raiseError(s, 109);
  if (solvers::writeSlot(s, 2, z.data(), n * n)) return 1;
  // Only the first r values of L change: its other columns keep theirs.
  const int lMat = findMatrixNamed(lib, lName);
  if (!solvers::holdInSlot(s, 3, lMat)) return raiseError(s, 110);
  const int r = std::min<int>(lib.dir[lMat].rows, n);
  std::copy_n(d.begin(), r, lib.work[3].begin());
  if (storeOperand(s, 3)) return 1;
  if (unresolved > 0) {
    // Error 34 tells the user that the other results were stored: the error
    // menu must not take V and L away as products of a failed line.
    for (const std::string& name : {vName, lName})
      if (const int m = findMatrixNamed(lib, name); m > 0) lib.dir[m].createdBy = 0;
  }
  return s.ctl.nErrors > 0 ? 1 : 0;
}

}  // namespace velor
