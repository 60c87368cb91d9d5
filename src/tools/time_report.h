// The time report: time of day, interval since the last report, total time.
#pragma once

namespace velor {

struct Session;

void timeReport(Session& s);
// Seconds since midnight now.
int secondsNow(Session& s);

}  // namespace velor
