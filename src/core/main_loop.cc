#include "core/main_loop.h"

#include "core/session.h"

namespace velor {
int runSession(Session&) { return 0; }
int velorMain(int, char**) { return 0; }
}  // namespace velor
