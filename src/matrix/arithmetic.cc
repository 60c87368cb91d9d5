#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdTranspose(Session& s) { return notAvailableYet(s); }
int cmdDuplicate(Session& s) { return notAvailableYet(s); }
int cmdAddSub(Session& s) { return notAvailableYet(s); }
int cmdMult(Session& s) { return notAvailableYet(s); }
int cmdZeroUnitScale(Session& s) { return notAvailableYet(s); }

}  // namespace velor
