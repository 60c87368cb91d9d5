/*
 * Appends error codes to the session's queue, filling slots from 1 by pre-increment; a ninth code
 * is dropped, though 1 is still returned.
 */
#include "core/errors.h"

#include "core/session.h"

namespace velor {

int raiseError(Session& s, int code) {
  ControlRecord& c = s.ctl;
  if (c.nErrors < kMaxQueuedErrors) c.errCodes[++c.nErrors] = static_cast<int16_t>(code);
  return 1;
}

int cmdErrorcheck(Session& s) {
  for (int k = 1; k <= s.ctl.nInts; ++k) {
    raiseError(s, s.ctl.argInts[k]);
    showText(s, fmt::format("(' Error # ',I4)", s.ctl.argInts[k]));
  }
  return 1;
}

}  // namespace velor
