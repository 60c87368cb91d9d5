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
#include <vector>
#include <algorithm>

#include <gtest/gtest.h>

#include "console/console_factory.h"
#include "graphics/kitty.h"
#include "graphics/plot_display_braille.h"
#include "graphics/png_export.h"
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
  auto view = brailleView(c, 30, 80);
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

// The picture fills the room between the menu row and the panel with as
// many dots a pixel across as down; the panel follows it at its own size.
TEST(BrailleView, ThePictureFillsTheTerminalKeepingItsAspect) {
  struct Case {
    int rows, cols;
    int pictureCols, pictureRows;
  };
  const Case cases[] = {
      {30, 80, 67, 29},    // the canvas's own cells: 4 x 4 pixels a dot
      {25, 80, 55, 24},    // short: narrower too, not squeezed
      {24, 80, 53, 23},
      {40, 120, 90, 39},   // larger: the height rules
      {30, 200, 67, 29},   // wide: the height rules, the rest stays blank
      {60, 90, 77, 33},    // tall and narrow: the width rules
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.cols) + " x " + std::to_string(k.rows));
    Canvas c;
    c.writeText(1, 1, "menu", 7, 0);
    c.writeText(2, 69, "  1   1/044", 15, 1);
    c.writeText(28, 69, "XXXXXXXXXXXX", 15, 0);  // below a short terminal: neither text nor dots
    c.setViewport(0, 16, 533, 479);
    c.setOrigin(0, 0);
    c.setColor(7);
    c.rectangle(100, 100, 299, 299);  // a square of 200 pixels
    c.setPixel(0, 479);               // the last pixel row: the picture's last row
    const BrailleLayout l = brailleLayout(c, k.rows, k.cols);
    EXPECT_EQ(l.pictureCols, k.pictureCols);
    EXPECT_EQ(l.pictureRows, k.pictureRows);
    auto view = brailleView(c, k.rows, k.cols);
    ASSERT_EQ(view.size(), static_cast<size_t>(k.rows) * k.cols);
    auto at = [&](int row, int col) { return view[static_cast<size_t>(row - 1) * k.cols + (col - 1)]; };
    EXPECT_EQ(at(1, 1).cell.ch, 'm');
    // The panel's text right of the picture, the gap column before it.
    EXPECT_TRUE(at(2, k.pictureCols + 4).text);
    EXPECT_EQ(at(2, k.pictureCols + 4).cell.ch, '1');
    // The square's extent in dots is the same across and down.
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    for (int r = 2; r <= k.rows; ++r)
      for (int col = 1; col <= k.pictureCols; ++col) {
        const BrailleViewCell& v = at(r, col);
        for (int bit = 0; bit < 8; ++bit) {
          if (!(v.dots & (1 << bit))) continue;
          static constexpr int kDx[8] = {0, 0, 0, 1, 1, 1, 0, 1}, kDy[8] = {0, 1, 2, 0, 1, 2, 3, 3};
          const int dx = 2 * (col - 1) + kDx[bit], dy = 4 * (r - 2) + kDy[bit];
          if (dy == 4 * l.pictureRows - 1 && dx == 0) continue;  // the corner pixel
          left = std::min(left, dx);
          right = std::max(right, dx);
          top = std::min(top, dy);
          bottom = std::max(bottom, dy);
        }
      }
    ASSERT_GE(right, left);
    EXPECT_NEAR(right - left, bottom - top, 1.5);
    EXPECT_NEAR(right - left + 1, 200 * l.scale, 2.0);
    // The last pixel row on the picture's last row, bottom-left dot.
    EXPECT_EQ(at(1 + l.pictureRows, 1).dots & 0x40, 0x40);
    // Nothing of the text below a short terminal turns up as dots.
    for (int r = 2; r <= k.rows; ++r)
      for (int col = k.pictureCols + 1; col <= std::min(k.cols, k.pictureCols + kBrailleSideCols); ++col)
        EXPECT_EQ(at(r, col).dots, 0) << r << "," << col;
  }
}

// Glyphs drawn into the picture (axis letters, numbers) are characters at
// their places, a word in cells side by side, and their pixels give no dots.
TEST(BrailleView, DrawnGlyphsAreCharactersAtTheirPlaces) {
  Canvas c;
  c.setViewport(0, 16, 533, 479);
  c.setOrigin(0, 0);
  c.setColor(14);
  c.drawGlyph(200, 200, 'x');
  c.drawGlyph(300, 100, '1');
  c.drawGlyph(308, 100, '2');
  for (const auto& size : {std::pair{30, 80}, std::pair{40, 120}}) {
    const int rows = size.first, cols = size.second;  // named, so that the lambda below may take them
    const BrailleLayout l = brailleLayout(c, rows, cols);
    auto view = brailleView(c, rows, cols);
    auto at = [&](int row, int col) { return view[static_cast<size_t>(row - 1) * cols + (col - 1)]; };
    const int xCol = 1 + static_cast<int>(204 * l.scale / 2), xRow = 2 + static_cast<int>((208 - 16) * l.scale / 4);
    EXPECT_TRUE(at(xRow, xCol).text);
    EXPECT_EQ(at(xRow, xCol).cell.ch, 'x');
    EXPECT_EQ(at(xRow, xCol).cell.fg, 14);
    const int nCol = 1 + static_cast<int>(304 * l.scale / 2), nRow = 2 + static_cast<int>((108 - 16) * l.scale / 4);
    EXPECT_EQ(at(nRow, nCol).cell.ch, '1');
    EXPECT_EQ(at(nRow, nCol + 1).cell.ch, '2');
    for (const BrailleViewCell& v : view) EXPECT_EQ(v.dots, 0);
  }
  // Clearing the viewport forgets them.
  c.clearViewport();
  EXPECT_TRUE(c.labels().empty());
}

// A caption of several words (the largest displacement, a diagram value)
// keeps every character where the picture is smaller than the canvas: the
// words after a blank follow on, none overwrites the digits before it.
TEST(BrailleView, WordsOfOneTextStayWholeInASmallPicture) {
  Canvas c;
  c.setViewport(0, 16, 533, 479);
  c.setOrigin(0, 0);
  c.setColor(7);
  // One in the middle, one that ends at the picture's right edge (as the
  // caption of the largest displacement does).
  const std::string middle = "largest 1.789E-03 at node   3", right = "f 1.234E+01  omega 7.753E+01";
  auto draw = [&](const std::string& text, int x, int y) {
    for (size_t i = 0; i < text.size(); ++i)
      c.drawGlyph(x + 8 * static_cast<int>(i), y, static_cast<uint8_t>(text[i]));
  };
  draw(middle, 100, 300);
  draw(right, 533 - 8 * static_cast<int>(right.size()), 440);
  for (const auto& [rows, cols] : {std::pair{24, 80}, std::pair{25, 80}, std::pair{30, 80}, std::pair{40, 120}}) {
    auto view = brailleView(c, rows, cols);
    const int pictureCols = brailleLayout(c, rows, cols).pictureCols;
    std::string shown;
    for (int r = 1; r <= rows; ++r) {
      std::string line;
      for (int k = 1; k <= pictureCols; ++k) {
        const BrailleViewCell& v = view[static_cast<size_t>(r - 1) * cols + (k - 1)];
        line += v.text ? static_cast<char>(v.cell.ch) : ' ';
      }
      if (line.find_first_not_of(' ') != std::string::npos) shown += "[" + line + "]";
    }
    EXPECT_NE(shown.find(middle), std::string::npos) << rows << "x" << cols << ": " << shown;
    EXPECT_NE(shown.find(right), std::string::npos) << rows << "x" << cols << ": " << shown;
  }
  // In a picture narrower than a text, the text is cut at the picture's
  // edge and the panel beside it keeps its own cells.
  const int rows = 24, cols = 40;
  const BrailleLayout l = brailleLayout(c, rows, cols);
  const int row = 2 + static_cast<int>((300 + 8 - 16) * l.scale / 4);  // the middle text's row
  c.writeText(row, 69, "Coordinates", 7, 0);
  auto view = brailleView(c, rows, cols);
  std::string panel;
  for (int k = 1; k <= 11; ++k) {
    const BrailleViewCell& v = view[static_cast<size_t>(row - 1) * cols + (l.pictureCols + 1 + k - 1)];
    panel += v.text ? static_cast<char>(v.cell.ch) : '?';
  }
  EXPECT_EQ(panel, "Coordinates");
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
    unsetenv("TMUX");  // a run inside tmux is still a plain xterm here
    unsetenv("STY");
    setenv("LC_ALL", "C.UTF-8", 1);
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    auto* term = dynamic_cast<TerminalConsole*>(con.get());
    if (!term) _exit(3);
    term->flush();
    bool late = false;
    auto t0 = std::chrono::steady_clock::now();
    const TerminalPictures pictures = probeTerminalPictures(*term, late);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    term->writeRaw("[probed]");
    auto key = term->readKey();
    con.reset();
    std::printf("\nRESULT<kitty=%d sixel=%d late=%d key=%d,%d ms=%d>END\n", pictures.kitty, pictures.sixel, late,
                key ? key->scan : -1,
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
  if (!readUntil(kittyQuery() + "\x1b[c\x1b[5n", 5000)) res.timedOut = true;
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
      {"sixel terminal", {"\x1b[?63;1;2;4;6c\x1b[0n", 0, "k", ""}, "kitty=0 sixel=1 late=0 key=37,107"},
      {"no sixel", {"\x1b[?65;1;9c\x1b[0n", 0, "k", ""}, "kitty=0 sixel=0 late=0 key=37,107"},
      {"a key typed during the probe is kept", {"x\x1b[?62;4c\x1b[0n", 0, "k", ""}, "kitty=0 sixel=1 late=0 key=45,120"},
      {"garbage without the status answer", {"\x1b[?\x01zzq", 0, "k", ""}, "kitty=0 sixel=0 late=1 key=37,107"},
      {"an answer after the timeout is not taken for keys",
       {"", 0, "k", "\x1b[?63;4c\x1b[0n"}, "kitty=0 sixel=0 late=1 key=37,107"},
      {"kitty terminal", {"\x1b_Gi=31;OK\x1b\\\x1b[?62;22c\x1b[0n", 0, "k", ""}, "kitty=1 sixel=0 late=0 key=37,107"},
      {"kitty and sixel, a key typed between the answers",
       {"\x1b_Gi=31;OK\x1b\\x\x1b[?62;4c\x1b[0n", 0, "k", ""}, "kitty=1 sixel=1 late=0 key=45,120"},
      {"a graphics answer that is not OK", {"\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62c\x1b[0n", 0, "k", ""},
       "kitty=0 sixel=0 late=0 key=37,107"},
      {"a late graphics answer is not taken for keys",
       {"", 0, "k", "\x1b_Gi=31;OK\x1b\\\x1b[?62;4c\x1b[0n"}, "kitty=0 sixel=0 late=1 key=37,107"},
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
  int pixelWidth = 800, pixelHeight = 600;  // the terminal's size in pixels (80 x 30 cells)
};

// What a run of the portal frame on a pseudo-terminal left behind.
struct PortalRun {
  std::string out;    // everything the program sent to the terminal
  std::string print;  // the print file
  std::string picture;  // the bytes of velor001.png
  bool ended = false;
};

// VELOR itself on a pseudo-terminal that plays the terminal: the portal
// frame is typed in, plot is asked for at the prompt, the query is answered
// as the case says, and X W Q are typed before stop.
void playPortal(const AnswerCase& c, PortalRun& run) {
  const char* env = std::getenv("VELOR_BIN");
  const std::string program = env ? env : std::string(VELOR_BUILD_DIR) + "/velor";
  const char* bin = program.c_str();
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
  ws.ws_xpixel = static_cast<unsigned short>(c.pixelWidth);
  ws.ws_ypixel = static_cast<unsigned short>(c.pixelHeight);
  int master = -1;
  std::fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TERM", "xterm", 1);
    unsetenv("TMUX");  // a run inside tmux is still a plain xterm here
    unsetenv("STY");
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execl(bin, bin, "model.dat", "out.prt", static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string& out = run.out;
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
  struct Cleanup {
    pid_t pid;
    int master;
    std::string dir;
    ~Cleanup() {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      close(master);
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } cleanup{pid, master, dir};

  ASSERT_TRUE(waitFor([&] { return out.find("continue (Y/N)") != std::string::npos; }, 5000)) << out;
  send("y");
  ASSERT_TRUE(waitFor([&] { return out.find("[autopause]") != std::string::npos; }, 5000)) << out;
  send("o");
  ASSERT_TRUE(waitFor([&] { return printHas(" interactive\n"); }, 5000));
  pump(200);
  send("plot\r");
  ASSERT_TRUE(waitFor([&] { return out.find(kittyQuery() + "\x1b[c\x1b[5n") != std::string::npos; }, 5000)) << out;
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
  run.ended = waitFor([&] { return reaped || (reaped = waitpid(pid, &status, WNOHANG) == pid); }, 5000);
  run.print = slurpFile(dir + "/out.prt");
  run.picture = slurpFile(dir + "/velor001.png");
}

// Whatever the answer, the view comes up in braille, the keys after it are
// the user's (W writes the picture), nothing of the answer reaches the
// command line, and the run stops in order.
TEST(PlotDisplayInTheProgram, GarbledAndLateAnswersLeaveTheKeysAlone) {
  const AnswerCase cases[] = {
      {"garbage instead of an answer", "\x1b[?\x01zzq", 0, ""},
      {"an answer after the timeout", "", 400, "\x1b[?63;4c\x1b[0n"},
      {"a truncated answer, the rest late", "\x1b[?6", 400, "3;4c\x1b[0n"},
      {"a graphics answer after the timeout", "", 400, "\x1b_Gi=31;OK\x1b\\\x1b[?62c\x1b[0n"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.what);
    PortalRun run;
    playPortal(c, run);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(run.ended) << "the run did not stop";
    EXPECT_NE(run.out.find("\xe2\xa1\x87"), std::string::npos) << "no braille frame was drawn";
    EXPECT_EQ(run.out.find("\x1bP0;1;0q"), std::string::npos) << "sixel sent to a terminal that did not say it shows it";
    EXPECT_EQ(run.out.find("\x1b_Ga=T"), std::string::npos) << "a kitty picture sent to a terminal that did not say it shows it";
    EXPECT_NE(run.print.find(" plot\n W: picture written to velor001.png\n stop\n TIME: "), std::string::npos) << run.print;
  }
}

// A sixel terminal gets the picture at its own size where it fits (with the
// line below it kept free); in a terminal of fewer pixels (xterm's usual 80
// columns of the 6 x 13 font) a sixel picture would lose its right side, the
// whole data panel, and its bottom: the view is shown in braille there.
TEST(PlotDisplayInTheProgram, SixelOnlyWhereThePictureFits) {
  struct Case {
    AnswerCase answer;
    bool sixel;
  };
  const std::string vt340 = "\x1b[?63;1;2;4;6;9;15;22c\x1b[0n";
  const Case cases[] = {
      {{"800 x 600 pixels", vt340, 0, "", 800, 600}, true},
      {{"640 x 520 pixels: 30 lines of 17", vt340, 0, "", 640, 510}, true},
      {{"480 x 390 pixels: 80 x 30 cells of 6 x 13", vt340, 0, "", 480, 390}, false},
      {{"800 x 480 pixels: no line left below the picture", vt340, 0, "", 800, 480}, false},
      {{"the pixel size untold", vt340, 0, "", 0, 0}, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer.what);
    PortalRun run;
    playPortal(k.answer, run);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(run.ended) << "the run did not stop";
    EXPECT_EQ(run.out.find("\x1bP0;1;0q") != std::string::npos, k.sixel) << "sixel";
    EXPECT_EQ(run.out.find("\xe2\xa1\x87") != std::string::npos, !k.sixel) << "braille";
    EXPECT_NE(run.print.find(" plot\n W: picture written to velor001.png\n stop\n TIME: "), std::string::npos) << run.print;
  }
}

// Standard base64 decoded, independently of the encoder under test.
std::string unbase64(const std::string& text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else continue;  // padding
    acc = acc << 6 | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The PNG pictures sent through the kitty graphics protocol, in order: the
// chunks of each transmission put together, with the keys of its first
// command.
struct KittyPicture {
  std::string keys, png;
};
std::vector<KittyPicture> kittyPictures(const std::string& out) {
  std::vector<KittyPicture> pictures;
  size_t at = 0;
  bool open = false;
  while ((at = out.find("\x1b_G", at)) != std::string::npos) {
    const size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) break;
    const std::string command = out.substr(at + 3, end - at - 3);
    at = end + 2;
    const size_t semi = command.find(';');
    const std::string keys = command.substr(0, semi);
    if (keys.find("a=d") != std::string::npos || keys.find("a=q") != std::string::npos) continue;
    if (!open) pictures.push_back({keys, ""});
    if (semi != std::string::npos) pictures.back().png += unbase64(command.substr(semi + 1));
    open = keys.find("m=1") != std::string::npos;
  }
  return pictures;
}

// On a terminal that answers the graphics question the view is the canvas
// as PNG through the protocol, pixel for pixel what W writes, shown at its
// own size where it fits; and leaving the view takes the picture away.
TEST(PlotDisplayInTheProgram, AKittyTerminalGetsTheCanvasAsPng) {
  PortalRun run;
  playPortal({"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[?62;22c\x1b[0n", 0, ""}, run);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(run.ended) << "the run did not stop";
  EXPECT_EQ(run.out.find("\x1bP0;1;0q"), std::string::npos) << "sixel where the kitty picture serves";
  EXPECT_EQ(run.out.find("\xe2\xa1\x87"), std::string::npos) << "braille where the kitty picture serves";
  const auto pictures = kittyPictures(run.out);
  ASSERT_FALSE(pictures.empty()) << "no kitty picture was sent";
  Canvas written;
  ASSERT_TRUE(decodeCanvasPng(run.picture, written));
  bool same = false;
  for (const auto& p : pictures) {
    EXPECT_NE(p.keys.find("a=T"), std::string::npos) << p.keys;
    EXPECT_NE(p.keys.find("f=100"), std::string::npos) << p.keys;
    EXPECT_NE(p.keys.find("q=2"), std::string::npos) << "an answer asked for would come back as keys: " << p.keys;
    EXPECT_EQ(p.keys.find("c="), std::string::npos) << "the picture fits 800 x 600 pixels at its own size: " << p.keys;
    Canvas shown;
    ASSERT_TRUE(decodeCanvasPng(p.png, shown)) << "a kitty picture that is not a whole PNG";
    if (shown.width() != written.width() || shown.height() != written.height()) continue;
    bool equal = true;
    for (int y = 0; y < shown.height() && equal; ++y)
      equal = std::equal(shown.row(y), shown.row(y) + shown.width(), written.row(y));
    same = same || equal;
  }
  EXPECT_TRUE(same) << "no picture shown equals the one W wrote";
  // The picture shown last is removed again when the view is left.
  const std::string lastId = pictures.back().keys.substr(pictures.back().keys.find(",i=") + 3, 1);
  EXPECT_NE(run.out.find("\x1b_Ga=d,d=I,q=2,i=" + lastId + "\x1b\\"), std::string::npos);
  EXPECT_NE(run.print.find(" plot\n W: picture written to velor001.png\n stop\n TIME: "), std::string::npos) << run.print;
}

}  // namespace
}  // namespace velor
