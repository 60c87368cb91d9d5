/*
 * Reports the clock's time of day with two durations worked out in whole seconds: since the
 * previous report and since the session's start. Both bases live in s.ctl, and each report becomes
 * the base of the next.
 */
#include "tools/time_report.h"

#include "core/handlers.h"
#include "core/session.h"

namespace velor {

int secondsNow(Session& s) {
  TimeOfDay t = s.clock.now();
  return 3600 * t.hours + 60 * t.minutes + t.seconds;
}

void timeReport(Session& s) {
  TimeOfDay t = s.clock.now();
  int now = 3600 * t.hours + 60 * t.minutes + t.seconds;
  int interval = now - s.ctl.lastMark;
  int total = now - s.ctl.startTime;
  int minutes = total / 60;
  // A total of 135 gives 2 min. 15 sec.
  int seconds = total - 60 * minutes;
  std::string line = fmt::format(
      "('TIME:',I3,':',I2.2,':',I2.2,'.',I2.2,3X,'Interval =',I5,' sec.  Total_Elapsed_Time =',"
      "I3,' min.',I3,' sec.  ')",
      t.hours, t.minutes, t.seconds, t.hundredths, interval, minutes, seconds);
  printf77(s, "(1X,A79)", line);
  // Stored only after interval is taken; earlier, the interval would come out as 0.
  s.ctl.lastMark = now;
  showText(s, line);
}

int cmdTime(Session& s) {
  timeReport(s);
  return 0;
}

}  // namespace velor
