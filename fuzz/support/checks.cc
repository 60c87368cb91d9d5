/*
 * Stops the process through require at the first inconsistency; the model check goes from the
 * equation counts to the stored block and then to single equation numbers.
 */
#include "support/checks.h"

#include <cstdio>

#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "matrix/library.h"
#include "support/whole_run.h"

namespace velor::fuzz {

void requireLibraryConsistent(Session& s) {
  std::string why;
  if (!libraryConsistent(s.lib, &why)) require(false, "matrix library: " + why);
}

void requireModelConsistent(Session& s) {
  FeState& fe = s.fe;
  require(fe.mfem() >= 0 && fe.mfem() <= 100 && fe.nfem() >= 0 && fe.nfem() <= fe.mfem(),
          "equation counts out of bounds");
  if (locateFeModel(s) == 0) return;
  // This overwrites the session's command number, so checks that read cmdNumber must run earlier.
  s.ctl.cmdNumber = 71;
  require(requireFeModel(s) == 0, "the model block cannot be brought back");
  std::string why;
  if (!feModelConsistent(s, &why)) require(false, "model: " + why);
  if (!fe.dofsNumbered) return;
  FeModel m(s);
  for (int n = 1; n <= fe.nodeCount(); ++n)
    for (int d = 1; d <= 7; ++d) {
      const int e = m.nodeDof(d, n);
      // Equation 0 passes, and so does mfem itself: with 40 equations, 40 is accepted and 41
      // traps.
      if (e < 0 || e > fe.mfem()) {
        char text[96];
        std::snprintf(text, sizeof text, "node %d dof %d: equation %d of %d", n, d, e, fe.mfem());
        require(false, text);
      }
    }
}

}  // namespace velor::fuzz
