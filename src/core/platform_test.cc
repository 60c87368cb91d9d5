#include "core/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace velor {
namespace {

// Runs the test body with $SHELL set to /bin/sh, restoring it afterwards.
class SystemShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SHELL");
    hadShell_ = old != nullptr;
    if (old) oldShell_ = old;
    setenv("SHELL", "/bin/sh", 1);
  }
  void TearDown() override {
    if (hadShell_)
      setenv("SHELL", oldShell_.c_str(), 1);
    else
      unsetenv("SHELL");
  }
  SystemShell shell;

 private:
  bool hadShell_ = false;
  std::string oldShell_;
};

TEST_F(SystemShellTest, RunsTheCommandAsTypedAndReturnsItsStatus) {
  EXPECT_EQ(shell.shellName(), "/bin/sh");
  EXPECT_EQ(shell.run("true"), 0);
  EXPECT_EQ(shell.run("exit 3"), 3);
  EXPECT_EQ(shell.run("test \"a  b\" = 'a  b'"), 0);
  unsetenv("SHELL");
  EXPECT_EQ(shell.shellName(), "/bin/sh");
}

TEST_F(SystemShellTest, AWaitThatCannotSucceedEnds) {
  // With SIGCHLD ignored the child is reaped by the system and the wait
  // fails with ECHILD: the run must end instead of waiting for ever.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGCHLD, &ignore, &old);
  int status = shell.run("true");
  sigaction(SIGCHLD, &old, nullptr);
  EXPECT_EQ(status, -1);
}

TEST_F(SystemShellTest, InterruptsAreRestoredAfterTheCommand) {
  struct sigaction before {}, after {};
  sigaction(SIGINT, nullptr, &before);
  shell.run("true");
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);
}

// A command processor that cannot be started says so: the user would
// otherwise see nothing at all happen to the command typed.
TEST_F(SystemShellTest, AShellThatCannotStartSaysWhy) {
  setenv("SHELL", "/nonexistent/velor-shell", 1);
  int saved = dup(STDERR_FILENO);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  dup2(fds[1], STDERR_FILENO);
  close(fds[1]);
  int status = shell.run("echo hello");
  dup2(saved, STDERR_FILENO);
  close(saved);
  char buf[256] = {};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  EXPECT_EQ(status, 127);
  std::string said(buf, n > 0 ? static_cast<size_t>(n) : 0);
  EXPECT_NE(said.find("cannot start /nonexistent/velor-shell"), std::string::npos) << said;
}

TEST_F(SystemShellTest, AScriptOnStandardInputIsNotTheCommandsInput) {
  int saved = dup(STDIN_FILENO);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "a key script\n", 13), 13);
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
  int status = shell.run("read line; test -z \"$line\"");
  // The script is still there for this program.
  char buf[32] = {};
  ssize_t n = read(STDIN_FILENO, buf, sizeof buf - 1);
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "a key script\n");
}

}  // namespace
}  // namespace velor
