#include "core/handlers.h"
#include "tools/help_viewer.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdHelp(Session& s) { return notAvailableYet(s); }

}  // namespace velor

namespace velor {
int helpViewer(Session& s) {
  showText(s, " The help viewer is not available yet.");
  return 2;
}
}  // namespace velor
