#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdPrint(Session& s) { return notAvailableYet(s); }
int cmdRead(Session& s) { return notAvailableYet(s); }

}  // namespace velor
