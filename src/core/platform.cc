#include "core/platform.h"

#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  std::fflush(nullptr);
  // While the command runs, an interrupt typed at the terminal is meant for
  // it, not for this program.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  pid_t pid = fork();
  if (pid == 0) {
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);  // ignored here, but the command's pipes need it
    // A standard input that is not a terminal is this program's own script
    // of keys: the command must not read it.
    if (!isatty(STDIN_FILENO)) {
      int null = open("/dev/null", O_RDONLY);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) close(null);
      }
    }
    if (command.empty())
      execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    else
      execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    // Without this line the user would see nothing happen at all.  The
    // pieces are written as they stand: nothing is allocated in the child.
    const char* reason = std::strerror(errno);
    const char* pieces[] = {" VELOR: cannot start ", shell.c_str(), ": ", reason, "\n"};
    for (const char* piece : pieces) {
      ssize_t ignored = write(STDERR_FILENO, piece, std::strlen(piece));
      (void)ignored;
    }
    _exit(127);
  }
  int status = 0;
  pid_t waited = pid;
  if (pid > 0) {
    // Only an interrupted wait is tried again; any other failure (no such
    // child) ends the wait.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  if (pid < 0 || waited < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void keepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one closed (those below are open).
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened > fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace velor
