/*
 * Keeps the error queue inside the session's control record: raising appends a code with its data
 * line, and a mark is just the queue length to compare with later.
 */
#include "core/errors.h"

#include <algorithm>

#include "core/session.h"

namespace velor {

err::Code noMatrixInSlot(int k) {
  static constexpr err::Code kBySlot[] = {err::kNoMatrixInSlot1, err::kNoMatrixInSlot2, err::kNoMatrixInSlot3,
                                          err::kNoMatrixInSlot4};
  // Slots count from 1 and the array from 0: k = 0 is clamped to 1 and gives code 108, k = 7 is
  // clamped to 4 and gives 111.
  return kBySlot[std::clamp(k, 1, 4) - 1];
}

int raiseError(Session& s, err::Code code) {
  ControlRecord& c = s.ctl;
  // Once the queue is full a further code is dropped silently, yet the caller still gets 1. The
  // increment comes before the store, so index 0 stays unused.
  if (c.nErrors < kMaxQueuedErrors) {
    c.errCodes[++c.nErrors] = code;
    c.errLines[c.nErrors] = c.dataLine;
  }
  return 1;
}

ErrorMark errorMark(const Session& s) { return ErrorMark{s.ctl.nErrors}; }

bool errorQueued(const Session& s, ErrorMark since) {
  if (since.queued >= kMaxQueuedErrors) return true;
  return s.ctl.nErrors > since.queued;
}

int cmdErrorcheck(Session& s) {
  for (int k = 1; k <= s.ctl.nInts; ++k) {
    // The user's number as it stands: any code can be looked up.
    raiseError(s, static_cast<err::Code>(static_cast<int16_t>(s.ctl.argInts[k])));
    // Printed for every integer, even those past the eighth that the queue no longer takes.
    showText(s, fmt::format("(' Error # ',I4)", s.ctl.argInts[k]));
  }
  return 1;
}

}  // namespace velor
