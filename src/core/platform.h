// The clock and the shell runner: the two platform services besides the
// console and files.
#pragma once

#include <string>

namespace velor {

struct TimeOfDay {
  int hours = 0, minutes = 0, seconds = 0, hundredths = 0;
  int day = 1, month = 1, year = 2000;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimeOfDay now() = 0;
};

// The wall clock of the machine (local time).
class SystemClock : public Clock {
 public:
  TimeOfDay now() override;
};

// A clock that reports a fixed time, advanced by hand (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimeOfDay t = {}) : t_(t) {}
  TimeOfDay now() override { return t_; }
  void set(TimeOfDay t) { t_ = t; }

 private:
  TimeOfDay t_;
};

// Runs operating-system commands through the user's command processor.
class ShellRunner {
 public:
  virtual ~ShellRunner() = default;
  // Runs one command line as typed; returns its exit status (-1: not run).
  virtual int run(const std::string& command) = 0;
  // The command processor's name ($SHELL, else /bin/sh).
  virtual std::string shellName() const = 0;
};

class SystemShell : public ShellRunner {
 public:
  int run(const std::string& command) override;
  std::string shellName() const override;
};

// A shell that runs nothing and answers every command with one exit status
// (-1, "not run", unless told otherwise): tests and fuzzing, where no input
// may reach the real command processor.
class NoShell : public ShellRunner {
 public:
  explicit NoShell(int status = -1) : status_(status) {}
  int run(const std::string&) override { return status_; }
  std::string shellName() const override { return "/bin/sh"; }

 private:
  int status_;
};

// Opens on /dev/null each of standard input, output and error that the
// process was started without (a job run with <&- or >&-): the first file
// the run opens would otherwise take its number, so that the keyboard read
// the command file and the transcript went into the print file.
void keepStandardStreamsOpen();

}  // namespace velor
