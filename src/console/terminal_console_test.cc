/*
 * Tests the console in two ways. The mapping functions, PairTable and LineEditor are called
 * directly, with tables of inputs and expected results. The terminal console itself needs a real
 * terminal, so runOnPty forks a child on a pseudo-terminal, runs a lambda there and plays Steps
 * against it: wait for output, then resize, type, signal or hang up. A check that failed in the
 * child would not reach the parent's test run, so the child reports a line such as RESULT<...>END,
 * or a file once the terminal is gone, and the parent judges that text and the exit status.
 */
#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "console/console_factory.h"
#include "console/line_console.h"

// Both must be defined before the curses header is read. Without the first, curses defines
// function-like macros with common names such as move, clear and erase, which would rewrite C++
// code using those names.
#define NCURSES_NOMACROS 1
// Asks the header for the wide-character declarations.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace velor {
namespace {

// --- Pure decoding and mapping ----------------------------------------------------

TEST(KeyFromCurses, MapsTerminalKeysToPcScanCodes) {
  struct Case {
    int code;
    uint8_t scan;
    char ch;
  };
  // Several codes share one key: 10 and 13 are both Enter, 127 and 8 both Backspace, KEY_HOME and
  // KEY_FIND both scan 71. Letter case changes only ch, so 'a' and 'A' both give scan 30. A
  // control character carries the scan code of its letter, as 4 (Ctrl-D) gives 32. A character may
  // also come with scan 0, like '*' and byte 220, so scan 0 alone does not mean "no key".
  const Case cases[] = {
      {KEY_UP, 72, 0},      {KEY_DOWN, 80, 0},      {KEY_LEFT, 75, 0},    {KEY_RIGHT, 77, 0},
      {KEY_HOME, 71, 0},    {KEY_END, 79, 0},       {KEY_PPAGE, 73, 0},   {KEY_NPAGE, 81, 0},
      {KEY_IC, 82, 0},      {KEY_DC, 83, 0},        {KEY_A1, 71, 0},      {KEY_C3, 81, 0},
      {KEY_FIND, 71, 0},    {KEY_SELECT, 79, 0},    {KEY_ENTER, 28, 13},  {KEY_BACKSPACE, 14, 8},
      {KEY_BTAB, 15, 0},    {KEY_F(1), 59, 0},      {KEY_F(10), 68, 0},   {KEY_F(12), 134, 0},
      {13, 28, 13},         {10, 28, 13},           {27, 1, 27},          {127, 14, 8},
      {8, 14, 8},           {9, 15, 9},             {'a', 30, 'a'},       {'A', 30, 'A'},
      {'q', 16, 'q'},       {'1', 2, '1'},          {'0', 11, '0'},       {' ', 57, ' '},
      {'*', 0, '*'},        {'=', 13, '='},         {'/', 53, '/'},       {'m', 50, 'm'},
      {4, 32, 4},           {3, 46, 3},             {26, 44, 26},         {220, 0, '\xDC'},
  };
  for (const auto& c : cases) {
    // The failure text names the code because one loop checks the whole table.
    Key k = keyFromCurses(c.code);
    EXPECT_EQ(k.scan, c.scan) << "code " << c.code;
    EXPECT_EQ(k.ch, c.ch) << "code " << c.code;
  }
}

TEST(KeyFromCurses, CodesWithoutPcMeaningGiveNoKey) {
  // Covers zero, a negative code, events that are not keystrokes (mouse, resize), a function key
  // past those mapped, and a number above the character range. Both fields must be 0, since either
  // one alone can be 0 for a real key.
  for (int code : {0, -1, KEY_MOUSE, KEY_RESIZE, KEY_F(20), 300}) {
    Key k = keyFromCurses(code);
    EXPECT_EQ(k.scan, 0) << code;
    EXPECT_EQ(k.ch, 0) << code;
  }
}

TEST(Cp437FromUnicode, FindsTheCodePageByteOrNone) {
  EXPECT_EQ(cp437FromUnicode(U'a'), 'a');
  EXPECT_EQ(cp437FromUnicode(U'\u00E9'), 130);  // e acute
  EXPECT_EQ(cp437FromUnicode(U'\u2584'), 220);  // lower half block
  EXPECT_EQ(cp437FromUnicode(U'\u2500'), 196);  // horizontal line
  // Arrows sit below 32 in the code page, so bytes in the control range must be found from their
  // pictures too.
  EXPECT_EQ(cp437FromUnicode(U'\u2191'), 24);   // arrow up
  EXPECT_EQ(cp437FromUnicode(U'\u20AC'), 0);    // euro: not in the code page
  EXPECT_EQ(cp437FromUnicode(U'\u4E2D'), 0);
}

TEST(CursesStyle, MapsPcColoursOntoCursesColours) {
  struct Case {
    int pcFg, pcBg, colours;
    int fg, bg;
    bool bold;
  };
  // The PC and curses number colours with red and blue swapped: PC 1 is blue and 4 red, while
  // COLOR_RED is 1 and COLOR_BLUE 4. So PC 3 (cyan) becomes 6 and PC 6 becomes COLOR_YELLOW, 3.
  // With 8 colours a bright foreground turns into its base colour plus bold; from 16 on it is the
  // base colour plus 8 and bold stays off. The out-of-range row keeps four bits: 23 is 16 + 7, so
  // white.
  const Case cases[] = {
      {7, 1, 8, COLOR_WHITE, COLOR_BLUE, false},
      {15, 1, 8, COLOR_WHITE, COLOR_BLUE, true},
      {14, 0, 8, COLOR_YELLOW, COLOR_BLACK, true},
      {6, 0, 8, COLOR_YELLOW, COLOR_BLACK, false},
      {4, 3, 8, COLOR_RED, COLOR_CYAN, false},
      {3, 4, 8, COLOR_CYAN, COLOR_RED, false},
      {2, 5, 8, COLOR_GREEN, COLOR_MAGENTA, false},
      {0, 9, 8, COLOR_BLACK, COLOR_BLUE, false},  // bright background: its base colour
      {15, 1, 16, COLOR_WHITE + 8, COLOR_BLUE, false},
      {8, 12, 256, COLOR_BLACK + 8, COLOR_RED + 8, false},
      {9, 0, 16, COLOR_BLUE + 8, COLOR_BLACK, false},
      {23, 17, 16, COLOR_WHITE, COLOR_BLUE, false},  // out of range: low four bits
  };
  for (const auto& c : cases) {
    CursesStyle st = cursesStyle(c.pcFg, c.pcBg, c.colours);
    EXPECT_EQ(st.fg, c.fg) << c.pcFg << " on " << c.pcBg << " with " << c.colours;
    EXPECT_EQ(st.bg, c.bg) << c.pcFg << " on " << c.pcBg << " with " << c.colours;
    EXPECT_EQ(st.bold, c.bold) << c.pcFg << " on " << c.pcBg << " with " << c.colours;
  }
}

// The table has to remember a combination for as long as it is not reset, because the caller
// defines a pair only when isNew is set.
TEST(PairTable, HandsOutEachCombinationOnceAndNeverPairZero) {
  PairTable t(4);  // pairs 1..3 usable
  bool isNew = false;
  EXPECT_EQ(t.pairFor(7, 4, isNew), 1);
  EXPECT_TRUE(isNew);
  // The same background with another foreground is a combination of its own: index 15*16+4 = 244
  // against 7*16+4 = 116.
  EXPECT_EQ(t.pairFor(15, 4, isNew), 2);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(t.pairFor(7, 4, isNew), 1);
  EXPECT_FALSE(isNew);
  // Black on black has index 0, which must still count as a combination and get a real pair.
  EXPECT_EQ(t.pairFor(0, 0, isNew), 3);
  EXPECT_TRUE(isNew);
  // Exhausted: the default pair, nothing to define.
  EXPECT_EQ(t.pairFor(1, 2, isNew), 0);
  EXPECT_FALSE(isNew);
  // Running out does not disturb the pairs already handed out.
  EXPECT_EQ(t.pairFor(15, 4, isNew), 2);
  t.reset();
  // After a reset numbering starts at 1 again, and a combination refused before now gets a pair.
  EXPECT_EQ(t.pairFor(1, 2, isNew), 1);
  EXPECT_TRUE(isNew);
}

// Line pieces keep their direction, corners and crossings all become '+', and a character with no
// likeness here, such as 130, gives '?'. Byte 0 must give a blank, not a NUL.
TEST(AsciiFallback, GivesReadableStandIns) {
  EXPECT_EQ(asciiFallback('A'), 'A');
  EXPECT_EQ(asciiFallback(196), '-');
  EXPECT_EQ(asciiFallback(179), '|');
  EXPECT_EQ(asciiFallback(218), '+');
  EXPECT_EQ(asciiFallback(197), '+');
  EXPECT_EQ(asciiFallback(220), '#');
  EXPECT_EQ(asciiFallback(24), '^');
  EXPECT_EQ(asciiFallback(25), 'v');
  EXPECT_EQ(asciiFallback(27), '<');
  EXPECT_EQ(asciiFallback(26), '>');
  EXPECT_EQ(asciiFallback(0), ' ');
  EXPECT_EQ(asciiFallback(130), '?');
}

// --- Line editing -----------------------------------------------------------------

Key ch(char c) { return Key{scan::forChar(c), c}; }
// A key without a character, such as an arrow: ch is 0 and only the scan code tells which key it
// is.
Key ext(uint8_t s) { return Key{s, 0}; }
const Key kBs{scan::kBackspace, 8}, kEsc{scan::kEsc, 27}, kEnter{scan::kEnter, 13};
// The same pair keyFromCurses gives for code 4: the scan code of D with the control character.
const Key kCtrlD{32, 4};

// Applies the keys and returns the final outcome.
LineEditor::Outcome type(LineEditor& ed, std::initializer_list<Key> keys) {
  // Only the last key's outcome is returned, so a refusal earlier in the list goes unseen; an
  // empty list gives kEditing.
  auto out = LineEditor::Outcome::kEditing;
  for (Key k : keys) out = ed.apply(k);
  return out;
}

TEST(LineEditor, EditsLikeATerminalLine) {
  // LineEditor keeps a reference to the history, not a copy, so this vector has to outlive every
  // editor built on it.
  std::vector<std::string> none;
  struct Case {
    const char* name;
    std::vector<Key> keys;
    std::string text;
    int cursor;
  };
  // Each row starts from an empty line in insert mode. In "home and end", ab becomes xab after
  // Home and x, then xaby after End and y. In "ctrl-u", Left puts the cursor at 2, so ab goes and
  // c stays with the cursor at 0. In "overwrite", x and y replace a and b, and z, typed at the
  // end, is appended.
  const Case cases[] = {
      {"insert", {ch('a'), ch('b'), ch('c')}, "abc", 3},
      {"backspace in the middle", {ch('a'), ch('b'), ch('c'), ext(scan::kLeft), kBs}, "ac", 1},
      {"backspace at start", {ch('a'), ext(scan::kHome), kBs}, "a", 0},
      {"delete at cursor", {ch('a'), ch('b'), ext(scan::kHome), ext(scan::kDel)}, "b", 0},
      {"delete at end does nothing", {ch('a'), ext(scan::kDel)}, "a", 1},
      {"insert in the middle", {ch('a'), ch('c'), ext(scan::kLeft), ch('b')}, "abc", 2},
      {"home and end", {ch('a'), ch('b'), ext(scan::kHome), ch('x'), ext(scan::kEnd), ch('y')},
       "xaby", 4},
      {"left stops at 0", {ch('a'), ext(scan::kLeft), ext(scan::kLeft), ch('b')}, "ba", 1},
      {"right stops at end", {ch('a'), ext(scan::kRight), ch('b')}, "ab", 2},
      {"esc clears", {ch('a'), ch('b'), kEsc, ch('c')}, "c", 1},
      {"tab ignored", {ch('a'), Key{scan::kTab, 9}, ch('b')}, "ab", 2},
      {"ctrl-d deletes forward", {ch('a'), ch('b'), ext(scan::kHome), kCtrlD}, "b", 0},
      {"ctrl-u kills to start", {ch('a'), ch('b'), ch('c'), ext(scan::kLeft), Key{22, 21}}, "c", 0},
      {"ctrl-k kills to end", {ch('a'), ch('b'), ch('c'), ext(scan::kHome), Key{37, 11}}, "", 0},
      {"overwrite", {ch('a'), ch('b'), ext(scan::kHome), ext(scan::kIns), ch('x'), ch('y'), ch('z')},
       "xyz", 3},
      {"code-page characters", {ch('a'), Key{0, '\xDC'}}, "a\xDC", 2},
  };
  for (const auto& c : cases) {
    // A length of 10 is more than any row types, so the limit plays no part here.
    LineEditor ed(10, none);
    for (Key k : c.keys) ed.apply(k);
    EXPECT_EQ(ed.text(), c.text) << c.name;
    EXPECT_EQ(ed.cursor(), c.cursor) << c.name;
  }
}

TEST(LineEditor, EnterAcceptsAndCtrlDOnEmptyLineEnds) {
  std::vector<std::string> none;
  LineEditor a(10, none);
  EXPECT_EQ(type(a, {ch('o'), ch('k'), kEnter}), LineEditor::Outcome::kAccepted);
  EXPECT_EQ(a.text(), "ok");
  LineEditor b(10, none);
  EXPECT_EQ(type(b, {kCtrlD}), LineEditor::Outcome::kEnded);
  LineEditor c(10, none);
  // A line emptied by Backspace counts as empty just like one never typed in.
  EXPECT_EQ(type(c, {ch('x'), kBs, kCtrlD}), LineEditor::Outcome::kEnded);
  LineEditor d(10, none);
  // Enter on an empty line accepts an empty text; that is different from the end of input Ctrl-D
  // gives.
  EXPECT_EQ(type(d, {kEnter}), LineEditor::Outcome::kAccepted);
  EXPECT_EQ(d.text(), "");
}

TEST(LineEditor, TypingGoesOnPastTheLengthAndTheLineIsCutOnEnter) {
  std::vector<std::string> none;
  LineEditor ed(3, none);
  // Two characters past the length of 3 are still kEditing, not kRefused; the text keeps all five
  // until line() cuts it.
  EXPECT_EQ(type(ed, {ch('a'), ch('b'), ch('c'), ch('d'), ch('e')}), LineEditor::Outcome::kEditing);
  EXPECT_EQ(ed.text(), "abcde");
  EXPECT_EQ(ed.apply(kEnter), LineEditor::Outcome::kAccepted);
  EXPECT_EQ(ed.line(), "abc");
  // Editing before the limit brings later characters into the line.
  LineEditor mid(3, none);
  // From abcd, Home and Del remove the a, leaving bcd, which now fits the length of 3 whole.
  type(mid, {ch('a'), ch('b'), ch('c'), ch('d'), ext(scan::kHome), ext(scan::kDel), kEnter});
  EXPECT_EQ(mid.line(), "bcd");
  // The typing room itself is bounded: beyond it a character is refused.
  LineEditor full(80, none);
  // Fills all 255 places with a length of only 80, so the refusal that follows comes from the
  // typing room and not from the length.
  for (int i = 0; i < LineEditor::kTypingRoom; ++i) ASSERT_EQ(full.apply(ch('x')), LineEditor::Outcome::kEditing);
  EXPECT_EQ(full.apply(ch('y')), LineEditor::Outcome::kRefused);
  EXPECT_EQ(full.line(), std::string(80, 'x'));
  // Overwriting inside a full line is still allowed.
  type(full, {ext(scan::kHome), ext(scan::kIns), ch('z')});
  // Overwriting replaces a character and leaves the count at 255, which is why it needs no room.
  EXPECT_EQ(full.line(), "z" + std::string(79, 'x'));
  // A length of 0 is the exception to typing past the end: the very first character is refused.
  LineEditor zero(0, none);
  EXPECT_EQ(zero.apply(ch('a')), LineEditor::Outcome::kRefused);
  EXPECT_EQ(zero.text(), "");
}

TEST(LineEditor, UpAndDownRecallEarlierLines) {
  std::vector<std::string> history = {"first", "second", "a much longer line"};
  LineEditor ed(10, history);
  // This unfinished line is what Down must bring back at the end of the history.
  type(ed, {ch('n'), ch('e'), ch('w')});
  ed.apply(ext(scan::kUp));
  // Recall starts at the newest entry. Unlike typing, it cuts the text to the length at once: 18
  // characters become 10, with the cursor after the last.
  EXPECT_EQ(ed.text(), "a much lon");  // cut to the line length
  EXPECT_EQ(ed.cursor(), 10);
  ed.apply(ext(scan::kUp));
  EXPECT_EQ(ed.text(), "second");
  ed.apply(ext(scan::kUp));
  ed.apply(ext(scan::kUp));  // stays at the oldest
  EXPECT_EQ(ed.text(), "first");
  ed.apply(ext(scan::kDown));
  EXPECT_EQ(ed.text(), "second");
  ed.apply(ext(scan::kDown));
  // The first Down reaches the newest entry, the second steps past it to the pending line; one
  // more changes nothing.
  ed.apply(ext(scan::kDown));  // back to the line being typed
  EXPECT_EQ(ed.text(), "new");
  ed.apply(ext(scan::kDown));
  EXPECT_EQ(ed.text(), "new");
  ed.apply(ext(scan::kUp));
  EXPECT_EQ(type(ed, {ch('!'), kEnter}), LineEditor::Outcome::kAccepted);
  EXPECT_EQ(ed.text(), "a much lon!");  // typing goes on past the length
  EXPECT_EQ(ed.line(), "a much lon");    // and the line is cut on Enter
  LineEditor empty(10, history);
  EXPECT_EQ(type(empty, {ext(scan::kUp), ext(scan::kUp), kEnter}), LineEditor::Outcome::kAccepted);
  EXPECT_EQ(empty.text(), "second");
}

TEST(ConsoleFactory, ForcedHeadlessGivesTheScriptedConsole) {
  std::istringstream in("hello\n");
  std::ostringstream out;
  // The third argument forces the scripted console, which takes its lines from the given stream,
  // so no terminal is needed.
  auto con = makeConsole(in, out, true);
  ASSERT_TRUE(con);
  EXPECT_TRUE(con->headless());
  EXPECT_EQ(con->readLine(80).value_or(""), "hello");
}

// --- On a pseudo-terminal ---------------------------------------------------------

struct Step {
  // Within a step the order is fixed: wait, resize, type, signal, hang up.
  std::string waitFor;  // output to wait for before acting ("" = none)
  std::string send;     // bytes typed
  int rows = 0, cols = 0;  // a new window size when non-zero
  int signal = 0;          // a signal sent to the child
  bool hangUp = false;     // the terminal goes away
};

// What the parent learns of the child: everything shown on the terminal, escape sequences
// included, and how the process ended.
struct PtyResult {
  std::string output;
  // A waitpid status; -1 until the child has been collected, and also when the fork failed.
  int status = -1;
  // Set when awaited output did not come or the child did not finish in time.
  bool timedOut = false;
};

// Runs child() in a process whose terminal is a new pseudo-terminal of the
// given size, plays the steps against it and collects everything it shows.
PtyResult runOnPty(int rows, int cols, const std::function<void()>& child,
                   const std::vector<Step>& steps) {
  PtyResult res;
  struct winsize ws {};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  int master = -1;
  // Output still buffered here would be copied by the fork and written a second time when the
  // child flushes.
  std::fflush(nullptr);
  pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return res;
  if (pid == 0) {
    // Set before child() runs, so curses starts with a known terminal type and a UTF-8 locale. The
    // steps rely on both: they send xterm key sequences and wait for UTF-8 bytes.
    setenv("TERM", "xterm", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    child();
    // _exit skips the flushing and exit handlers of a normal exit, so the forked copy of the test
    // program does not run its own; the RESULT line must therefore be flushed by hand.
    std::fflush(nullptr);
    _exit(0);
  }
  using Clock = std::chrono::steady_clock;
  // Each search begins after the last match, so one piece of output cannot satisfy two steps.
  size_t searchFrom = 0;
  // Reads what is there within ms milliseconds: 1 when bytes were added, 0 when none came, -1 when
  // the terminal is closed. On Linux reading the master fails once the child's side is gone, and
  // that is how the end of the child is noticed.
  auto readSome = [&](int ms) {
    struct pollfd p {master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return p.revents & (POLLHUP | POLLERR) ? -1 : 0;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return -1;
    res.output.append(buf, static_cast<size_t>(n));
    return 1;
  };
  bool closed = false;
  for (const Step& s : steps) {
    // Every step has its own five seconds. Reading in slices of 50 ms lets the deadline be checked
    // even when the child is silent.
    auto deadline = Clock::now() + std::chrono::seconds(5);
    size_t at = std::string::npos;
    while (!closed && !s.waitFor.empty() &&
           (at = res.output.find(s.waitFor, searchFrom)) == std::string::npos) {
      if (Clock::now() > deadline) {
        res.timedOut = true;
        break;
      }
      if (readSome(50) < 0) closed = true;
    }
    // Later steps build on this one, so they are dropped once it cannot be played.
    if (res.timedOut || closed) break;
    // With an empty waitFor no search was made and the starting point stays put.
    if (at != std::string::npos) searchFrom = at + s.waitFor.size();
    if (s.rows) {
      ws.ws_row = static_cast<unsigned short>(s.rows);
      ws.ws_col = static_cast<unsigned short>(s.cols);
      // Setting the size on the master makes the kernel send SIGWINCH to the terminal's foreground
      // process group, as a real window does.
      ioctl(master, TIOCSWINSZ, &ws);
    }
    if (!s.send.empty()) {
      // Pauses between keys keep a lone Esc apart from the next key.
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      if (write(master, s.send.data(), s.send.size()) < 0) break;
    }
    // Goes to the child's process directly, not through the terminal's own handling of a typed
    // Ctrl-C.
    if (s.signal) kill(pid, s.signal);
    // Closing the master hangs the terminal up for the child. The -1 tells the code below that
    // there is nothing left to read or close.
    if (s.hangUp) {
      close(master);
      master = -1;
      closed = true;
    }
  }
  // Keeps collecting until the child closes the terminal, because its RESULT line comes after the
  // last step.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!closed && Clock::now() < deadline)
    if (readSome(50) < 0) closed = true;
  // SIGKILL cannot be caught, so the waitpid further down is sure to get its child.
  if (!closed) {
    res.timedOut = true;
    kill(pid, SIGKILL);
  }
  if (closed && master < 0) {
    // Nothing more can be read; give the child time to finish on its own.
    for (int i = 0; i < 100 && waitpid(pid, &res.status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The starting status of -1 reads as neither exited nor signalled, so it still marks a child
    // not collected after 100 waits of 50 ms, about five seconds.
    if (!WIFEXITED(res.status) && !WIFSIGNALED(res.status)) {
      res.timedOut = true;
      kill(pid, SIGKILL);
      waitpid(pid, &res.status, 0);
    }
    return res;
  }
  waitpid(pid, &res.status, 0);
  close(master);
  return res;
}

TEST(ConsoleFactory, ATerminalThatCannotPlaceTheCursorGetsTheLineConsole) {
  for (const char* term : {"dumb", "xterm"}) {
    auto child = [term] {
      // Replaces the xterm set by runOnPty, which works because the console is made only
      // afterwards.
      setenv("TERM", term, 1);
      std::ostringstream out;
      auto con = makeConsole(std::cin, out, false);
      const char* kind = dynamic_cast<TerminalConsole*>(con.get())  ? "terminal"
                         : dynamic_cast<LineConsole*>(con.get()) ? "lines"
                                                                 : "scripted";
      // The terminal is given back before printing, so that the marker does not land in the middle
      // of a curses screen. kind points to a literal and stays valid.
      con.reset();
      std::printf("\n[console: %s]\n", kind);
    };
    PtyResult r = runOnPty(25, 80, child, {{"[console: ", "", 0, 0, 0}});
    const bool dumb = std::string(term) == "dumb";
    EXPECT_NE(r.output.find(dumb ? "[console: lines]" : "[console: terminal]"), std::string::npos)
        << term << ": " << r.output;
  }
}

// The brackets tell an empty line, "[]", from the end of input, "<end>".
std::string show(const std::optional<std::string>& l) { return l ? "[" + *l + "]" : "<end>"; }

TEST(TerminalConsole, EditsLinesAndDecodesKeysOnARealTerminal) {
  auto child = [] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    // Without a terminal console the test should fail with a readable result.
    if (con->headless()) {
      std::printf("RESULT<headless>END\n");
      return;
    }
    con->clearScreen();
    con->setPosition(1, 1);
    // Byte 0xDC is the lower half block, which the first step awaits as the UTF-8 bytes E2 96 84,
    // so the wait also checks the conversion.
    con->write("ready\xDC");
    con->flush();
    std::string got;
    // Each line gets a row of its own, 2 to 5, so the rows can be compared afterwards. The lines
    // share the console's history, which lets the second recall the first.
    for (int i = 0; i < 4; ++i) {
      con->setPosition(2 + i, 1);
      got += show(con->readLine(20));
    }
    // Ctrl-D ended only the fourth line; a key must still be readable after it.
    auto key = con->readKey();
    got += key ? "{" + std::to_string(key->scan) + "," + std::to_string(key->ch) + "}" : "{}";
    // Taken from the cells while the console still exists. Six columns show the text and the
    // blanks after it, such as "aXc   ".
    std::string row2 = con->rowText(2).substr(0, 6);
    std::string row3 = con->rowText(3).substr(0, 6);
    int rows = con->textRows();
    con.reset();
    std::printf("RESULT<%s|%s|%s|%d>END\n", got.c_str(), row2.c_str(), row3.c_str(), rows);
  };
  // An arrow's bytes go in one write so that they are read as one key. The lone Esc is a step of
  // its own, and the pause before the next write keeps it from starting a sequence.
  const std::vector<Step> steps = {
      // Line 1: abc, Left, Backspace, X, Enter -> aXc
      {"ready\xE2\x96\x84", "abc"}, {"", "\x1bOD"}, {"", "\x7fX\r"},
      // Line 2: Up recalls aXc, then ! -> aXc!
      {"", "\x1bOA"}, {"", "!\r"},
      // Line 3: typed text cleared by Esc, then q
      {"", "zz"}, {"", "\x1b"}, {"", "q\r"},
      // Line 4: Ctrl-D on the empty line ends the input; then PgDn as a key
      {"", "\x04"}, {"", "\x1b[6~"}};
  PtyResult r = runOnPty(30, 90, child, steps);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_NE(r.output.find("RESULT<[aXc][aXc!][q]<end>{81,0}|aXc   |aXc!  |30>END"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

TEST(TerminalConsole, WaitsForATooSmallTerminalToGrow) {
  auto child = [] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    // Must give 26, the size after growing; 20 would mean the console went on while the notice was
    // up.
    int rows = con->textRows();
    con->clearScreen();
    con->setPosition(1, 1);
    con->write("grown\xC4");
    con->flush();
    auto key = con->readKey();
    con.reset();
    std::printf("RESULT<%d|%d>END\n", rows, key ? key->ch : -1);
  };
  // 120 columns are enough, so only the 20 rows cause the notice. Had a typed z been kept, the
  // result would show 122 instead of 107, the k.
  const std::vector<Step> steps = {
      {"VELOR needs a terminal of at least 80 columns and 24 rows; this one has 120 x 20. "
       "Please enlarge it.",
       "zzz"},  // ignored while too small
      {"", "", 26, 80},
      {"grown\xE2\x94\x80", "k"}};
  PtyResult r = runOnPty(20, 120, child, steps);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_NE(r.output.find("RESULT<26|107>END"), std::string::npos) << r.output;
}

// A terminal that cannot be enlarged (a small window on a phone, a split
// pane) must still let the user out: Ctrl-C at the notice ends the run.
TEST(TerminalConsole, CtrlCAtTheTooSmallNoticeEndsTheRun) {
  auto child = [] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    con->write("never");
    con->flush();
    // The interrupt must end the input with no key and leave stopRequested true, so that the
    // caller can tell why it ended.
    auto key = con->readKey();
    const bool stop = con->stopRequested();
    con.reset();
    std::printf("RESULT<%s|%d>END\n", key ? "key" : "end", stop ? 1 : 0);
  };
  // Waiting for the notice's own words makes sure it is showing when the signal arrives.
  const std::vector<Step> steps = {
      {"Ctrl-C", "", 0, 0, SIGINT}};
  PtyResult r = runOnPty(10, 40, child, steps);
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_NE(r.output.find("RESULT<end|1>END"), std::string::npos) << r.output;
}

TEST(TerminalConsole, FatalSignalRestoresTheTerminal) {
  auto child = [] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    con->write("up");
    con->flush();
    // The signal arrives during this wait, and the line after it is reached only if the process
    // survives.
    con->readKey();
    std::printf("NOT KILLED\n");
  };
  PtyResult r = runOnPty(25, 80, child, {{"up", "", 0, 0, SIGTERM}});
  ASSERT_FALSE(r.timedOut) << r.output;
  // The child has to die of SIGTERM itself, not exit normally, so that its parent sees the true
  // cause.
  EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGTERM);
  EXPECT_EQ(r.output.find("NOT KILLED"), std::string::npos);
  // Leaving the alternate screen is the terminal being given back.
  size_t up = r.output.find("up");
  // Searching from the drawn text on counts only a sequence sent after the console was in use.
  EXPECT_NE(r.output.find("\x1b[?1049l", up), std::string::npos) << r.output;
}

TEST(TerminalConsole, InterruptWhileSuspendedIsLeftToTheOtherProgram) {
  auto child = [] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    con->suspend();
    // A program run meanwhile gets the usual Ctrl-C.
    int ready[2];
    // Close-on-exec makes a successful exec close the child's write end, which ends the parent's
    // read loop.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_t other = fork();
    if (other == 0) {
      execl("/bin/sleep", "sleep", "10", static_cast<char*>(nullptr));
      // Reached only when exec fails; the exit also closes the pipe, and the result is then "other
      // lived".
      _exit(127);
    }
    // The pipe closes when the other program has started.
    close(ready[1]);
    char c;
    while (read(ready[0], &c, 1) > 0) {
    }
    close(ready[0]);
    // Sent only after the exec, which resets caught signals to their default but leaves ignored
    // ones ignored. So the other program dies of it only if SIGINT was not being ignored when it
    // was started.
    kill(other, SIGINT);
    int status = 0;
    waitpid(other, &status, 0);
    // Ctrl-C reaches the whole group: this process stays.
    std::raise(SIGINT);
    // Getting here at all shows that the raised SIGINT did not end this process; the key read
    // below shows that input works again.
    con->resume();
    con->write("back");
    con->flush();
    auto key = con->readKey();
    con.reset();
    std::printf("RESULT<%s|%s>END\n",
                WIFSIGNALED(status) && WTERMSIG(status) == SIGINT ? "other stopped" : "other lived",
                key ? "key" : "none");
  };
  PtyResult r = runOnPty(25, 80, child, {{"back", "x"}});
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_NE(r.output.find("RESULT<other stopped|key>END"), std::string::npos) << r.output;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
}

TEST(TerminalConsole, TerminalGoingAwayEndsTheInputInOrder) {
  // The result goes through a file because the child has no terminal left to print on. The fork
  // copies this array, so the child sees the same name.
  char path[] = "/tmp/velor_hangup_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  auto child = [&path] {
    std::istringstream in;
    std::ostringstream out;
    auto con = makeConsole(in, out, false);
    con->write("up");
    con->flush();
    // "ab" is typed without Enter before the hang-up; the unfinished line must come back as the
    // end of input, not as a line.
    auto line = con->readLine(20);
    // The end must last: a read after the hang-up ends too, without blocking.
    auto key = con->readKey();
    con.reset();
    if (FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%s %s", show(line).c_str(), key ? "key" : "<end>");
      std::fclose(f);
    }
  };
  PtyResult r = runOnPty(25, 80, child, {{"up", "ab"}, {"", "", 0, 0, 0, true}});
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.status;
  std::string written;
  if (FILE* f = std::fopen(path, "r")) {
    char buf[64] = {};
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    written.assign(buf, n);
    std::fclose(f);
  }
  std::remove(path);
  EXPECT_EQ(written, "<end> <end>");
}

}  // namespace
}  // namespace velor
