#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdFactor(Session& s) { return notAvailableYet(s); }

}  // namespace velor
