#include "tools/error_menu.h"

#include "core/session.h"

namespace velor {
int errorMenu(Session& s) {
  s.ctl.nErrors = 0;
  return 1;
}
}  // namespace velor
