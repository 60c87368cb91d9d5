#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdSymmetryCheck(Session& s) { return notAvailableYet(s); }
int cmdFrequency(Session& s) { return notAvailableYet(s); }
int cmdNormalize(Session& s) { return notAvailableYet(s); }
int cmdReciprocal(Session& s) { return notAvailableYet(s); }

}  // namespace velor
