#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdDeleteFile(Session& s) { return notAvailableYet(s); }
int cmdReadWriteFile(Session& s) { return notAvailableYet(s); }
int cmdReadWriteFem(Session& s) { return notAvailableYet(s); }
int cmdNewFiles(Session& s) { return notAvailableYet(s); }

}  // namespace velor
