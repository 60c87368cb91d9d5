#include "core/platform.h"

#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace velor {

TimeOfDay SystemClock::now() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  TimeOfDay t;
  t.hours = tm.tm_hour;
  t.minutes = tm.tm_min;
  t.seconds = tm.tm_sec;
  t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  t.day = tm.tm_mday;
  t.month = tm.tm_mon + 1;
  t.year = tm.tm_year + 1900;
  return t;
}

std::string SystemShell::shellName() const {
  const char* sh = std::getenv("SHELL");
  return (sh && *sh) ? sh : "/bin/sh";
}

int SystemShell::run(const std::string& command) {
  // The user's own command line is the job here: it goes to the user's
  // command processor exactly as typed.
  std::string shell = shellName();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (command.empty())
      execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    else
      execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace velor
