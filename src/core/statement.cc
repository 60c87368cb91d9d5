#include "core/statement.h"

#include "core/handlers.h"
#include "core/session.h"

namespace velor {

void prepareStatement(Session&) {}

// Statements arrive with the solvers; until then the line is reported.
int evaluateStatement(Session& s) {
  showText(s, " Assignment statements are not available yet.");
  printText(s, " Assignment statements are not available yet.");
  return 0;
}

}  // namespace velor
