#include "core/handlers.h"
#include "core/input_modes.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdAutopause(Session& s) { return notAvailableYet(s); }
int cmdMode(Session& s) { return notAvailableYet(s); }

}  // namespace velor

namespace velor {

// Until the menus exist, autopause never pauses and every file line runs.
void autopauseCheck(Session&) {}
int stepByStepMenu(Session&) { return 0; }

}  // namespace velor
