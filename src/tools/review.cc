#include "tools/review.h"

#include "core/handlers.h"
#include "core/session.h"

namespace velor {

// Not built yet: the command is recognised and its operands are loaded.
int cmdReview(Session& s) { return notAvailableYet(s); }

// Not built yet: the error menu's I and O say so.
void reviewViewer(Session& s, int) { showText(s, " The review viewer is not available yet."); }

}  // namespace velor
