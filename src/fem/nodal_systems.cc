#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdVector(Session& s) { return notAvailableYet(s); }
int cmdRotateXyz(Session& s) { return notAvailableYet(s); }

}  // namespace velor
