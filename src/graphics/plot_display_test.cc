#include "graphics/plot_display.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console/console_factory.h"
#include "graphics/plot_display_braille.h"
#include "graphics/plot_display_sixel.h"

namespace velor {
namespace {

// --- The braille view of a canvas ---------------------------------------------

TEST(BrailleView, TextCellsStayTextAndPixelsBecomeDots) {
  Canvas c;
  c.writeText(1, 1, "menu", 7, 0);
  c.writeText(5, 69, "panel", 14, 1);
  c.setViewport(0, 16, 533, 478);
  c.setOrigin(0, 0);
  c.setColor(7);
  c.setPixel(8, 32);   // canvas cell (row 3, col 2), top-left dot
  c.setColor(15);
  c.setPixel(15, 47);  // same cell, bottom-right dot, brighter
  c.setColor(12);
  c.setPixel(0, 16);   // cell (row 2, col 1)
  c.setPixel(0, 0);    // outside the viewport: not drawn
  auto view = brailleView(c, 30);
  ASSERT_EQ(view.size(), 30u * 80u);
  auto at = [&](int row, int col) { return view[static_cast<size_t>(row - 1) * 80 + (col - 1)]; };
  EXPECT_TRUE(at(1, 1).text);
  EXPECT_EQ(at(1, 1).cell.ch, 'm');
  EXPECT_EQ(at(5, 70).cell.ch, 'a');
  EXPECT_EQ(at(5, 70).cell.fg, 14);
  EXPECT_EQ(at(5, 70).cell.bg, 1);
  EXPECT_FALSE(at(3, 2).text);
  EXPECT_EQ(at(3, 2).dots, 0x01 | 0x80);
  EXPECT_EQ(at(3, 2).colour, 15);
  EXPECT_EQ(at(2, 1).dots, 0x01);
  EXPECT_EQ(at(2, 1).colour, 12);
  EXPECT_EQ(at(10, 10).dots, 0);
}

TEST(BrailleView, AShortTerminalSharesThePixelRowsAndKeepsTextOffTheDots) {
  Canvas c;
  c.writeText(1, 1, "menu", 7, 0);
  // Text far down the panel: on a 25-row terminal its row is not shown, and
  // its pixels must not turn up as dots on another row.
  c.writeText(28, 69, "XXXXXXXXXXXX", 15, 0);
  c.setColor(7);
  c.setPixel(0, 479);  // last pixel row: the last terminal row
  auto view = brailleView(c, 25);
  ASSERT_EQ(view.size(), 25u * 80u);
  for (size_t i = 80; i < view.size(); ++i)
    if (i % 80 >= 68) {
      EXPECT_EQ(view[i].dots, 0) << i;
    }
  EXPECT_EQ(view[24 * 80].dots & 0x40, 0x40);
  EXPECT_TRUE(view[0].text);
}

// --- Asking a real terminal ---------------------------------------------------------

struct ProbeRun {
  std::string answer;    // what the terminal answers to the query ("" = nothing)
  int answerDelayMs = 0;
  std::string typedAfter;  // typed once the probe is over (the key read back)
  std::string lateAnswer;  // sent just before typedAfter
};

struct ProbeResult {
  std::string output;
  bool timedOut = false;
};

// Runs the probe in a child on a pseudo-terminal; this side plays the
// terminal.  The child reports the outcome, how long the probe took and the
// first key it reads afterwards.
ProbeResult runProbe(const ProbeRun& run) {
  ProbeResult res;
  struct winsize ws {};
  ws.ws_row = 30;
  ws.ws_col = 80;
  int master = -1;
  std::fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return res;
  if (pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    auto* term = dynamic_cast<TerminalConsole*>(con.get());
    if (!term) _exit(3);
    term->flush();
    bool late = false;
    auto t0 = std::chrono::steady_clock::now();
    bool sixel = terminalShowsSixel(*term, late);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    term->writeRaw("[probed]");
    auto key = term->readKey();
    con.reset();
    std::printf("\nRESULT<sixel=%d late=%d key=%d,%d ms=%d>END\n", sixel, late, key ? key->scan : -1,
                key ? key->ch : -1, static_cast<int>(ms));
    std::fflush(nullptr);
    _exit(0);
  }
  using Clock = std::chrono::steady_clock;
  auto readUntil = [&](const std::string& what, int ms) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (res.output.find(what) == std::string::npos && Clock::now() < deadline) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) return false;
      res.output.append(buf, static_cast<size_t>(n));
    }
    return res.output.find(what) != std::string::npos;
  };
  auto send = [&](const std::string& s) {
    if (!s.empty() && write(master, s.data(), s.size()) < 0) res.timedOut = true;
  };
  if (!readUntil("\x1b[c\x1b[5n", 5000)) res.timedOut = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(run.answerDelayMs));
  send(run.answer);
  if (!readUntil("[probed]", 5000)) res.timedOut = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  send(run.lateAnswer);
  send(run.typedAfter);
  if (!readUntil(">END", 5000)) {
    res.timedOut = true;
    kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return res;
}

TEST(TerminalProbe, SixelIsTakenFromTheAnswerAndNothingStrayIsLeft) {
  struct Case {
    const char* what;
    ProbeRun run;
    std::string expected;
  };
  const Case cases[] = {
      {"sixel terminal", {"\x1b[?63;1;2;4;6c\x1b[0n", 0, "k", ""}, "sixel=1 late=0 key=37,107"},
      {"no sixel", {"\x1b[?65;1;9c\x1b[0n", 0, "k", ""}, "sixel=0 late=0 key=37,107"},
      {"a key typed during the probe is kept", {"x\x1b[?62;4c\x1b[0n", 0, "k", ""}, "sixel=1 late=0 key=45,120"},
      {"garbage without the status answer", {"\x1b[?\x01zzq", 0, "k", ""}, "sixel=0 late=1 key=37,107"},
      {"an answer after the timeout is not taken for keys",
       {"", 0, "k", "\x1b[?63;4c\x1b[0n"}, "sixel=0 late=1 key=37,107"},
  };
  for (const auto& c : cases) {
    ProbeResult r = runProbe(c.run);
    ASSERT_FALSE(r.timedOut) << c.what << ": " << r.output;
    const size_t at = r.output.find("RESULT<");
    ASSERT_NE(at, std::string::npos) << c.what << ": " << r.output;
    const std::string result = r.output.substr(at + 7, r.output.find(" ms=", at) - at - 7);
    EXPECT_EQ(result, c.expected) << c.what;
    const int ms = std::atoi(r.output.c_str() + r.output.find(" ms=", at) + 4);
    EXPECT_LT(ms, 600) << c.what << ": the probe must not keep the user waiting";
  }
}

// --- The whole program on a terminal that answers badly -------------------------

std::string slurpFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct AnswerCase {
  const char* what;
  std::string answer;  // sent at once when the query is seen
  int lateMs;          // then, after this long, late (0: nothing late)
  std::string late;
};

// VELOR itself on a pseudo-terminal that plays the terminal: the portal
// frame is typed in, plot is asked for at the prompt, the query is answered
// as the case says, and X W Q are typed before stop.  Whatever the answer,
// the view comes up in braille, the keys after it are the user's (W writes
// the picture), nothing of the answer reaches the command line, and the run
// stops in order.
TEST(PlotDisplayInTheProgram, GarbledAndLateAnswersLeaveTheKeysAlone) {
  const char* env = std::getenv("VELOR_BIN");
  const std::string program = env ? env : std::string(VELOR_BUILD_DIR) + "/velor";
  const char* bin = program.c_str();
  const AnswerCase cases[] = {
      {"garbage instead of an answer", "\x1b[?\x01zzq", 0, ""},
      {"an answer after the timeout", "", 400, "\x1b[?63;4c\x1b[0n"},
      {"a truncated answer, the rest late", "\x1b[?6", 400, "3;4c\x1b[0n"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    char tmpl[] = "/tmp/velor_answers.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    std::ofstream(dir + "/model.dat")
        << "nodepoint 1 0.0 0.0\nnodepoint 2 6.0 0.0\nnodepoint 3 0.0 4.0\nnodepoint 4 6.0 4.0\n"
           "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
           "beam2 1 1 1 1 3\nbeam2 2 1 1 2 4\nbeam2 3 1 1 3 4\ninteractive\n";
    struct winsize ws {};
    ws.ws_row = 30;
    ws.ws_col = 80;
    int master = -1;
    std::fflush(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(127);
      setenv("TERM", "xterm", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execl(bin, bin, "model.dat", "out.prt", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::string out;
    using Clock = std::chrono::steady_clock;
    auto pump = [&](int ms) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
      while (Clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10) <= 0) continue;
        char buf[8192];
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) return;
        out.append(buf, static_cast<size_t>(n));
      }
    };
    auto waitFor = [&](const std::function<bool()>& done, int ms) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
      while (!done() && Clock::now() < deadline) pump(20);
      return done();
    };
    auto send = [&](const std::string& bytes) {
      if (!bytes.empty()) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      }
    };
    auto printHas = [&](const std::string& text) { return slurpFile(dir + "/out.prt").find(text) != std::string::npos; };

    ASSERT_TRUE(waitFor([&] { return out.find("continue (Y/N)") != std::string::npos; }, 5000)) << out;
    send("y");
    ASSERT_TRUE(waitFor([&] { return out.find("[autopause]") != std::string::npos; }, 5000)) << out;
    send("o");
    ASSERT_TRUE(waitFor([&] { return printHas(" interactive\n"); }, 5000));
    pump(200);
    send("plot\r");
    ASSERT_TRUE(waitFor([&] { return out.find("\x1b[c\x1b[5n") != std::string::npos; }, 5000)) << out;
    send(c.answer);
    if (c.lateMs > 0) {
      pump(c.lateMs);
      send(c.late);
    }
    // Keys typed while the query waits are dropped with a garbled answer
    // (they cannot be told from it): these come after its quarter second.
    pump(c.lateMs > 0 ? 100 : 400);
    send("X");
    pump(100);
    send("W");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(dir + "/velor001.png"); }, 5000))
        << "the keys after the answer did not reach the view; the print file:\n"
        << slurpFile(dir + "/out.prt") << "\nthe last output: " << testing::PrintToString(out.substr(out.size() > 600 ? out.size() - 600 : 0));
    send("Q");
    pump(200);
    send("stop\r");
    int status = -1;
    bool reaped = false;
    const bool ended = waitFor([&] { return reaped || (reaped = waitpid(pid, &status, WNOHANG) == pid); }, 5000);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    close(master);
    EXPECT_TRUE(ended) << "the run did not stop";
    EXPECT_NE(out.find("\xe2\xa1\x87"), std::string::npos) << "no braille frame was drawn";
    EXPECT_EQ(out.find("\x1bPq"), std::string::npos) << "sixel sent to a terminal that did not say it shows it";
    const std::string print = slurpFile(dir + "/out.prt");
    EXPECT_NE(print.find(" plot\n W: picture written to velor001.png\n stop\n TIME: "), std::string::npos) << print;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
}

}  // namespace
}  // namespace velor
