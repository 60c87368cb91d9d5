#include "tools/dos_operations.h"

#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdDosOperations(Session& s) { return notAvailableYet(s); }

// Not built yet: the error menu's D says so.
void dosOperations(Session& s) { showText(s, " DOS operations are not available yet."); }

}  // namespace velor
