#include "console/terminal_console.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Function-style curses macros (clear, erase, move, timeout ...) would clash
// with member names everywhere; the real functions are enough here.
#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace velor {

// --- Key decoding -------------------------------------------------------------

Key keyFromCurses(int code) {
  struct Named {
    int code;
    uint8_t scan;
    char ch;
  };
  static const Named kNamed[] = {
      {KEY_UP, scan::kUp, 0},        {KEY_DOWN, scan::kDown, 0},
      {KEY_LEFT, scan::kLeft, 0},    {KEY_RIGHT, scan::kRight, 0},
      {KEY_HOME, scan::kHome, 0},    {KEY_END, scan::kEnd, 0},
      {KEY_PPAGE, scan::kPgUp, 0},   {KEY_NPAGE, scan::kPgDn, 0},
      {KEY_IC, scan::kIns, 0},       {KEY_DC, scan::kDel, 0},
      // The keypad keys of terminals that report them by position.
      {KEY_A1, scan::kHome, 0},      {KEY_A3, scan::kPgUp, 0},
      {KEY_C1, scan::kEnd, 0},       {KEY_C3, scan::kPgDn, 0},
      // Home and End of terminals in VT220 mode.
      {KEY_FIND, scan::kHome, 0},    {KEY_SELECT, scan::kEnd, 0},
      {KEY_ENTER, scan::kEnter, 13}, {KEY_BACKSPACE, scan::kBackspace, 8},
      {KEY_BTAB, scan::kTab, 0},     {KEY_F(11), scan::kF11, 0},
      {KEY_F(12), scan::kF12, 0},
  };
  for (const auto& n : kNamed)
    if (code == n.code) return Key{n.scan, n.ch};
  if (code >= KEY_F(1) && code <= KEY_F(10))
    return Key{static_cast<uint8_t>(scan::kF1 + (code - KEY_F(1))), 0};
  return keyFromCharacter(code);
}

namespace {
char32_t decodeUtf8(std::string_view s) {
  if (s.empty()) return 0;
  auto b = static_cast<uint8_t>(s[0]);
  if (b < 0x80) return b;
  int extra = (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : 3;
  char32_t cp = b & (0x3F >> extra);
  for (int k = 1; k <= extra && k < static_cast<int>(s.size()); ++k)
    cp = (cp << 6) | (static_cast<uint8_t>(s[k]) & 0x3F);
  return cp;
}

const std::array<char32_t, 256>& codePoints() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> t{};
    for (int b = 0; b < 256; ++b) t[b] = decodeUtf8(cp437Glyph(static_cast<uint8_t>(b)));
    return t;
  }();
  return table;
}
}  // namespace

uint8_t cp437FromUnicode(char32_t cp) {
  if (cp < 128) return static_cast<uint8_t>(cp);
  const auto& table = codePoints();
  // Bytes 128..255 first: they are the letters and lines a user types; the
  // graphic forms of 1..31 come second.
  for (int b = 128; b < 256; ++b)
    if (table[b] == cp) return static_cast<uint8_t>(b);
  for (int b = 1; b < 32; ++b)
    if (table[b] == cp) return static_cast<uint8_t>(b);
  if (table[127] == cp) return 127;
  return 0;
}

// --- Colours ------------------------------------------------------------------

CursesStyle cursesStyle(int pcFg, int pcBg, int terminalColours) {
  // PC colour order (black blue green cyan red magenta brown grey) against
  // the curses order (black red green yellow blue magenta cyan white).
  static constexpr int kBase[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  int fg = pcFg & 15, bg = pcBg & 15;
  CursesStyle st;
  st.fg = kBase[fg & 7];
  st.bg = kBase[bg & 7];
  if (terminalColours >= 16) {
    if (fg & 8) st.fg += 8;
    if (bg & 8) st.bg += 8;
  } else {
    // Eight colours: the bright half of the foregrounds is the bold form; a
    // bright background has no form and shows as its base colour.
    st.bold = (fg & 8) != 0;
  }
  return st;
}

PairTable::PairTable(int maxPairs) : maxPairs_(std::min(maxPairs, 32767)) {}

int PairTable::pairFor(int fg, int bg, bool& isNew) {
  isNew = false;
  int idx = (fg & 15) * 16 + (bg & 15);
  if (pairs_[idx] != 0) return pairs_[idx];
  if (next_ >= maxPairs_) return 0;
  pairs_[idx] = static_cast<short>(next_++);
  isNew = true;
  return pairs_[idx];
}

void PairTable::reset() {
  pairs_.fill(0);
  next_ = 1;
}

char asciiFallback(uint8_t b) {
  if (b >= 32 && b < 127) return static_cast<char>(b);
  switch (b) {
    case 0: return ' ';
    case 24: case 30: return '^';
    case 25: case 31: return 'v';
    case 26: case 16: return '>';
    case 27: case 17: return '<';
    case 7: case 249: case 250: return '.';
    case 196: case 205: return '-';
    case 179: case 186: return '|';
    case 176: case 177: case 178: case 219: case 220:
    case 221: case 222: case 223: case 254: return '#';
    default: break;
  }
  if (b >= 179 && b <= 218) return '+';  // corners, tees and crosses
  return '?';
}

// --- Line editing -------------------------------------------------------------

LineEditor::LineEditor(int maxLen, const std::vector<std::string>& history)
    : maxLen_(std::max(maxLen, 0)),
      history_(history),
      historyIndex_(static_cast<int>(history.size())) {}

void LineEditor::recall(int index) {
  if (historyIndex_ == static_cast<int>(history_.size())) pending_ = text_;
  historyIndex_ = index;
  text_ = index == static_cast<int>(history_.size()) ? pending_ : history_[index];
  if (static_cast<int>(text_.size()) > maxLen_) text_.resize(maxLen_);
  cursor_ = static_cast<int>(text_.size());
}

LineEditor::Outcome LineEditor::apply(Key key) {
  const int len = static_cast<int>(text_.size());
  const auto ch = static_cast<uint8_t>(key.ch);
  if (ch == 0) {
    switch (key.scan) {
      case scan::kLeft: cursor_ = std::max(cursor_ - 1, 0); break;
      case scan::kRight: cursor_ = std::min(cursor_ + 1, len); break;
      case scan::kHome: cursor_ = 0; break;
      case scan::kEnd: cursor_ = len; break;
      case scan::kDel:
        if (cursor_ < len) text_.erase(cursor_, 1);
        break;
      case scan::kIns: overwrite_ = !overwrite_; break;
      case scan::kUp:
        if (historyIndex_ > 0) recall(historyIndex_ - 1);
        break;
      case scan::kDown:
        if (historyIndex_ < static_cast<int>(history_.size())) recall(historyIndex_ + 1);
        break;
      default: break;
    }
    return Outcome::kEditing;
  }
  switch (ch) {
    case 13: return Outcome::kAccepted;
    case 4:  // Ctrl-D: end of input on an empty line, else delete forward
      if (len == 0) return Outcome::kEnded;
      if (cursor_ < len) text_.erase(cursor_, 1);
      return Outcome::kEditing;
    case 8:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      return Outcome::kEditing;
    case 27:
      text_.clear();
      cursor_ = 0;
      historyIndex_ = static_cast<int>(history_.size());
      return Outcome::kEditing;
    case 1: cursor_ = 0; return Outcome::kEditing;                  // Ctrl-A
    case 5: cursor_ = len; return Outcome::kEditing;                // Ctrl-E
    case 2: cursor_ = std::max(cursor_ - 1, 0); return Outcome::kEditing;    // Ctrl-B
    case 6: cursor_ = std::min(cursor_ + 1, len); return Outcome::kEditing;  // Ctrl-F
    case 11: text_.resize(cursor_); return Outcome::kEditing;       // Ctrl-K
    case 21:                                                        // Ctrl-U
      text_.erase(0, cursor_);
      cursor_ = 0;
      return Outcome::kEditing;
    case 16: return apply(Key{scan::kUp, 0});                       // Ctrl-P
    case 14: return apply(Key{scan::kDown, 0});                     // Ctrl-N
    default: break;
  }
  // Other control characters (Tab among them) would garble the fixed columns.
  if (ch < 32 || ch == 127) return Outcome::kEditing;
  if (overwrite_ && cursor_ < len) {
    text_[cursor_++] = key.ch;
    return Outcome::kEditing;
  }
  if (len >= (maxLen_ > 0 ? std::max(maxLen_, kTypingRoom) : 0)) return Outcome::kRefused;
  text_.insert(text_.begin() + cursor_, key.ch);
  ++cursor_;
  return Outcome::kEditing;
}

// --- Terminal ownership and signals ---------------------------------------------

namespace {
// The terminal is in curses mode; a fatal signal or exit must give it back.
volatile std::sig_atomic_t gActive = 0;
// Set by a hang-up: the input ends, and the program stops in order.
volatile std::sig_atomic_t gStopRequested = 0;
// Ctrl-Cs not yet taken as keys.  The library is a work file, so Ctrl-C
// does not end the run: it is a key (Esc in a menu, a cleared line at the
// prompt); a second one soon after the first ends the run in order.
volatile std::sig_atomic_t gInterrupts = 0;
constexpr auto kSecondInterrupt = std::chrono::seconds(2);
// Set when the program continues after Ctrl-Z (curses repaints the text
// screen itself; a picture drawn beside curses must be sent again).
volatile std::sig_atomic_t gContinued = 0;
struct sigaction gSavedContinue;

constexpr int kFatalSignals[] = {SIGTERM, SIGQUIT};
constexpr int kStopSignals[] = {SIGHUP, SIGINT};
struct sigaction gSavedFatal[2];
struct sigaction gSavedStop[2];

void restoreTerminal() {
  if (gActive) {
    gActive = 0;
    endwin();
  }
}

void onFatalSignal(int sig) {
  restoreTerminal();
  // The handler was installed with SA_RESETHAND: this raise ends the program
  // with the signal's usual effect once the handler returns.
  std::raise(sig);
}

// A terminal that goes away ends the input; the program then runs its stop
// sequence and closes its files instead of dying mid-write.
void onStopSignal(int) { gStopRequested = 1; }

void onInterrupt(int) { gInterrupts = gInterrupts + 1; }

void onContinueSignal(int) { gContinued = 1; }

// The dispositions in force before the terminal was taken over.
void saveSignalHandlers() {
  for (int i = 0; i < 2; ++i) sigaction(kFatalSignals[i], nullptr, &gSavedFatal[i]);
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], nullptr, &gSavedStop[i]);
  sigaction(SIGCONT, nullptr, &gSavedContinue);
}

void installSignalHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
  struct sigaction stop {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = onStopSignal;
  stop.sa_flags = 0;  // no restart: a blocked read returns and sees the flag
  sigaction(SIGHUP, &stop, nullptr);
  stop.sa_handler = onInterrupt;
  sigaction(SIGINT, &stop, nullptr);
  struct sigaction cont {};
  sigemptyset(&cont.sa_mask);
  cont.sa_handler = onContinueSignal;
  cont.sa_flags = SA_RESTART;  // nothing in progress is disturbed
  sigaction(SIGCONT, &cont, nullptr);
}

// While another program has the terminal (a shell command), Ctrl-C and
// Ctrl-\ are meant for that program.  A handler that does nothing keeps this
// one alive, and unlike an ignored signal it is not inherited by the program.
void onInterruptWhileSuspended(int) {}

void installSuspendedHandlers() {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = onInterruptWhileSuspended;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGQUIT, &sa, nullptr);
}

void restoreSignalHandlers() {
  for (int i = 0; i < 2; ++i) sigaction(kFatalSignals[i], &gSavedFatal[i], nullptr);
  for (int i = 0; i < 2; ++i) sigaction(kStopSignals[i], &gSavedStop[i], nullptr);
  sigaction(SIGCONT, &gSavedContinue, nullptr);
}

void atExitRestore() { restoreTerminal(); }

SCREEN* gScreen = nullptr;
}  // namespace

// --- The console ------------------------------------------------------------------

std::unique_ptr<TerminalConsole> TerminalConsole::open() {
  if (gScreen) return nullptr;  // one terminal console per process
  // UTF-8 output needs the user's character set; numbers keep the C locale
  // so that decimal points read and print the same everywhere.
  std::setlocale(LC_CTYPE, "");
  saveSignalHandlers();
  gScreen = newterm(nullptr, stdout, stdin);
  if (!gScreen) return nullptr;
  // A terminal that cannot place the cursor (TERM=dumb, a plain shell
  // buffer) can show no screen: the line-by-line console serves instead.
  const char* cup = tigetstr(const_cast<char*>("cup"));
  if (cup == nullptr || cup == reinterpret_cast<const char*>(-1)) {
    endwin();
    delscreen(gScreen);
    gScreen = nullptr;
    return nullptr;
  }
  gActive = 1;
  gStopRequested = 0;
  gInterrupts = 0;
  static bool atExitDone = false;
  if (!atExitDone) {
    std::atexit(atExitRestore);
    atExitDone = true;
  }
  installSignalHandlers();
  return std::unique_ptr<TerminalConsole>(new TerminalConsole());
}

TerminalConsole::TerminalConsole() {
  set_term(gScreen);
  cbreak();
  noecho();
  nonl();
  // Keys are decoded here (key_decoder.h), not by curses: the sequences a
  // terminal sends need not be the ones its terminal description lists
  // (tmux sends ESC [ 1 ~ for Home whatever TERM says).
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  if (has_colors()) {
    start_color();
    colours_ = COLORS;
    pairs_ = PairTable(COLOR_PAIRS);
  }
  const auto& cps = codePoints();
  for (int b = 0; b < 256; ++b) wide_[b] = static_cast<wchar_t>(cps[b]);
  wide_[0] = L' ';
  setWindow(1, 1, textRows(), kScreenCols);
  for (auto& row : dirty_) row.fill(true);
  waitUntilLargeEnough();
  layoutRows_ = textRows();
}

namespace {
// Clears the terminal outside curses (after endwin).
void clearTerminal() {
  const char* cl = tigetstr(const_cast<char*>("clear"));
  if (cl != nullptr && cl != reinterpret_cast<const char*>(-1)) putp(cl);
  std::fflush(stdout);
}

// Whether the terminal keeps the full screen apart from what was there
// before (an alternate screen, given back at endwin).
bool hasAlternateScreen() {
  const char* smcup = tigetstr(const_cast<char*>("smcup"));
  return smcup != nullptr && smcup != reinterpret_cast<const char*>(-1) && *smcup != 0;
}
}  // namespace

TerminalConsole::~TerminalConsole() {
  const bool wasActive = gActive != 0;
  restoreTerminal();
  // Without an alternate screen (vt100, the linux console) the last screen
  // would stay behind: the terminal is left cleared instead.
  if (wasActive && !hasAlternateScreen()) clearTerminal();
  restoreSignalHandlers();
  if (gScreen) {
    delscreen(gScreen);
    gScreen = nullptr;
  }
}

int TerminalConsole::textRows() const { return std::max(LINES, kMinTerminalRows); }

bool TerminalConsole::tooSmall() const { return COLS < kMinTerminalCols || LINES < kMinTerminalRows; }

void TerminalConsole::touched(int row, int col) { dirty_[row - 1][col - 1] = true; }

namespace {
// Whether the keyboard side of the terminal has gone (hung up or closed).
bool inputGone() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) < 0) return errno != EINTR;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}
// How often a wait for a key without end looks at the signals' flags.
constexpr int kLookUpMs = 250;
}  // namespace

bool TerminalConsole::waitUntilLargeEnough() {
  int errors = 0;
  bool waited = false;
  while (tooSmall()) {
    waited = true;
    // Nothing can be shown or typed until the terminal grows; a user who
    // cannot enlarge it leaves with Ctrl-C, through the stop sequence.
    if (gInterrupts > 0) {
      gInterrupts = 0;
      gStopRequested = 1;
    }
    if (ended_ || gStopRequested) {
      ended_ = true;
      return false;
    }
    std::string notice = "VELOR needs a terminal of at least " + std::to_string(kMinTerminalCols) +
                         " columns and " + std::to_string(kMinTerminalRows) + " rows; this one has " +
                         std::to_string(COLS) + " x " + std::to_string(LINES) +
                         ". Please enlarge it. Ctrl-C ends VELOR.";
    erase();
    attrset(A_NORMAL);
    // Word-wrapped to whatever width there is.
    int width = std::max(COLS, 1), row = 0;
    size_t pos = 0;
    while (pos < notice.size() && row < LINES) {
      size_t take = std::min(notice.size() - pos, static_cast<size_t>(width));
      if (pos + take < notice.size()) {
        size_t space = notice.rfind(' ', pos + take);
        if (space != std::string::npos && space > pos) take = space - pos;
      }
      mvaddnstr(row++, 0, notice.c_str() + pos, static_cast<int>(take));
      pos += take;
      while (pos < notice.size() && notice[pos] == ' ') ++pos;
    }
    curs_set(0);
    refresh();
    // The wait looks up now and then: a Ctrl-C that comes just before it
    // starts would otherwise be seen only at the next key.
    timeout(kLookUpMs);
    wint_t wch = 0;
    errno = 0;
    int r = get_wch(&wch);
    if (r == ERR) {
      if (errno == EINTR && ++errors < 100) continue;
      if (errno != EINTR && !inputGone()) continue;  // nothing typed yet
      ended_ = true;
      return false;
    }
    errors = 0;
    // Any other key is ignored: there is nothing sensible to show yet.
  }
  // Keys typed at the notice but not yet read were meant for nothing.
  if (waited) flushinp();
  fullRepaint_ = true;
  return true;
}

bool TerminalConsole::takeNewSize() {
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  if (ws.ws_row == LINES && ws.ws_col == COLS) return false;
  resize_term(ws.ws_row, ws.ws_col);
  return true;
}

void TerminalConsole::handleResize() {
  fullRepaint_ = true;
  if (held_) {
    // The text screen follows the new size in the cells only; the display
    // that holds the screen draws it anew, and curses must not paint the
    // cells over it at the next key read.
    followLayout();
    if (onHeldResize_) onHeldResize_();
    untouchwin(stdscr);
    return;
  }
  if (tooSmall() && !waitUntilLargeEnough()) return;
  followLayout();
  render();
}

void TerminalConsole::followLayout() {
  const int rows = textRows();
  if (inLayout_ || rows == layoutRows_) return;
  inLayout_ = true;
  // What the interrupted code had set up, so that it carries on as it was:
  // its window (one that reached the bottom still does), its position and
  // colours.  Lines in the command window moved up with its contents.
  const int top = winTop_, left = winLeft_, bottom = winBottom_, right = winRight_;
  const int row = curRow_, col = curCol_;
  const uint8_t fg = fg_, bg = bg_;
  const bool cursor = cursorOn_;
  const bool reachedBottom = bottom >= layoutRows_;
  int shift = onResize ? onResize() : 0;
  layoutRows_ = rows;
  lastShift_ = shift;
  ++layouts_;
  setWindow(top, left, reachedBottom ? rows : std::min(bottom, rows), right);
  setPosition(top >= 2 ? std::max(1, row - shift) : row, col);
  fg_ = fg;
  bg_ = bg;
  cursorOn_ = cursor;
  if (fieldRedraw_) fieldRedraw_();
  inLayout_ = false;
}

void TerminalConsole::drawCell(int row, int col) { drawCellAs(row, col, cells_[row - 1][col - 1]); }

void TerminalConsole::drawCellAs(int row, int col, const Cell& c) {
  attr_t attr = A_NORMAL;
  short pair = 0;
  if (colours_ > 0) {
    CursesStyle st = cursesStyle(c.fg, c.bg, colours_);
    if (st.bold) attr |= A_BOLD;
    bool isNew = false;
    pair = static_cast<short>(pairs_.pairFor(st.fg, st.bg, isNew));
    if (isNew) init_pair(pair, static_cast<short>(st.fg), static_cast<short>(st.bg));
  } else {
    // No colours: bright text bold, text on a light background reversed.
    if (c.fg & 8) attr |= A_BOLD;
    if (c.bg == 7 || (c.bg & 8)) attr |= A_REVERSE;
  }
  wchar_t text[2] = {utf8_ ? wide_[c.ch] : static_cast<wchar_t>(asciiFallback(c.ch)), 0};
  cchar_t cc;
  setcchar(&cc, text, attr, pair, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void TerminalConsole::render() {
  settle();
  if (fullRepaint_) {
    attrset(A_NORMAL);
    erase();
    clearok(stdscr, TRUE);
    for (auto& row : dirty_) row.fill(true);
    fullRepaint_ = false;
  }
  const int rows = std::min(LINES, kMaxScreenRows);
  const int cols = std::min(COLS, kScreenCols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c)
      if (dirty_[r - 1][c - 1]) {
        drawCell(r, c);
        dirty_[r - 1][c - 1] = false;
      }
  if (cursorOn_) {
    int r = std::clamp(winTop_ + curRow_ - 1, winTop_, winBottom_);
    int c = std::clamp(winLeft_ + curCol_ - 1, winLeft_, winRight_);
    move(std::min(r, LINES) - 1, std::min(c, COLS) - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  refresh();
}

void TerminalConsole::flush() {
  if (suspended_ || ended_ || held_) return;
  if (tooSmall()) {
    fullRepaint_ = true;
    if (!waitUntilLargeEnough()) return;
    followLayout();
  }
  render();
}

TerminalConsole::Read TerminalConsole::readChar(int ms, char32_t& out) {
  if (again_) {
    out = *again_;
    again_.reset();
    return Read::kChar;
  }
  int errors = 0;
  while (!ended_) {
    if (gStopRequested) break;
    if (gInterrupts > 0) {
      // Two at once, or one soon after the last one taken: the user means
      // to end the run.  At the start question Ctrl-C ends it too.
      const auto now = std::chrono::steady_clock::now();
      const bool again = gInterrupts > 1 || (lastInterrupt_ && now - *lastInterrupt_ < kSecondInterrupt);
      gInterrupts = 0;
      lastInterrupt_ = now;
      if (again || interruptEnds) {
        gStopRequested = 1;
        break;
      }
      out = static_cast<char32_t>(scan::kCtrlC);
      return Read::kChar;
    }
    if (gContinued) {
      gContinued = 0;
      // Back after Ctrl-Z and fg: curses has repainted what it drew; a
      // display holding the screen draws its picture again.
      if (held_ && onHeldResize_) onHeldResize_();
    }
    // A resize signalled while no read was waiting may not come back as a
    // resize key: the size is looked at before every read.
    // (With the keypad off curses may also hand the resize key over as a
    // plain character, after it has taken the new size itself.)
    if (takeNewSize() || textRows() != layoutRows_) handleResize();
    // A wait without end looks up now and then: a Ctrl-C that comes just
    // before the read starts, and a return from Ctrl-Z while a picture
    // holds the screen, are seen without waiting for the next key.
    const bool looking = ms < 0;
    timeout(looking ? kLookUpMs : ms);
    wint_t wch = 0;
    errno = 0;
    int r = get_wch(&wch);
    if (r == ERR) {
      if (gStopRequested) break;
      if (looking && errno != EINTR && !inputGone()) continue;  // nothing typed yet
      if (ms >= 0 && errno != EINTR) return Read::kNone;  // nothing typed in time
      // A signal can make curses give up a read with nothing to say why (a
      // resize after the program was stopped and taken back with fg): only
      // a terminal that is gone, or one that keeps failing, ends the input.
      if (++errors < 100 && (errno == EINTR || !inputGone())) continue;
      break;  // end of file or an unusable terminal
    }
    errors = 0;
    if (r == KEY_CODE_YES || wch == KEY_RESIZE) {
      if (wch == KEY_RESIZE) handleResize();
      continue;  // with the keypad off no other key codes arrive
    }
    out = static_cast<char32_t>(wch);
    return Read::kChar;
  }
  ended_ = true;
  return Read::kEnd;
}

Key TerminalConsole::escapeKey() {
  // What follows an Esc at once belongs to it; a lone Esc is the Esc key.
  constexpr int kEscWaitMs = 25, kSequenceWaitMs = 100;
  constexpr size_t kLongestSequence = 32, kLongestString = 512;
  std::u32string seq;
  for (;;) {
    const int n = escapeSequenceLength(seq);
    if (n < 0) {
      again_ = seq[0];
      return keyFromCharacter(27);
    }
    if (n > 0) {
      // A broken sequence ends before a character that is read again.
      if (static_cast<size_t>(n) < seq.size()) again_ = seq[static_cast<size_t>(n)];
      seq.resize(static_cast<size_t>(n));
      break;
    }
    const bool string = !seq.empty() && seq[0] == '_';
    if (seq.size() >= (string ? kLongestString : kLongestSequence)) return Key{};
    char32_t c = 0;
    if (readChar(seq.empty() ? kEscWaitMs : kSequenceWaitMs, c) != Read::kChar) break;
    if (c == 27 && !string) {
      // Esc again: this one was the Esc key, the next starts afresh.
      again_ = c;
      break;
    }
    seq += c;
  }
  if (seq.empty()) return keyFromCharacter(27);
  return keyFromEscapeSequence(seq);  // nothing for an unknown one: swallowed whole
}

std::optional<Key> TerminalConsole::nextKey(bool wait) {
  if (!pending_.empty()) {
    Key k = pending_.front();
    pending_.pop_front();
    return k;
  }
  for (;;) {
    char32_t c = 0;
    Read r = readChar(wait ? -1 : 0, c);
    if (r == Read::kNone) return std::nullopt;  // nothing typed yet
    if (r == Read::kEnd) return std::nullopt;
    Key k;
    if (c == 27) {
      k = escapeKey();
    } else {
      uint8_t byte = cp437FromUnicode(c);
      if (byte == 0) continue;  // a character the code page cannot hold
      k = keyFromCharacter(byte);
    }
    if (k.scan == 0 && k.ch == 0) continue;  // a key without a PC meaning
    return k;
  }
}

std::optional<Key> TerminalConsole::readKey() {
  flush();
  auto k = nextKey(true);
  // Ctrl-C leaves a menu or a viewer as Esc does.
  if (k && k->ch == scan::kCtrlC) return Key{scan::kEsc, 27};
  return k;
}

bool TerminalConsole::typedAhead() {
  if (!pending_.empty()) return true;
  if (auto k = nextKey(false)) pending_.push_back(*k);
  return !pending_.empty();
}

void TerminalConsole::unreadKey(Key k) { pending_.push_front(k); }

void TerminalConsole::unreadLine(std::string_view line) { lineForPrompt_ = std::string(line); }

// A wait for keys from elsewhere (the plot window) reads no keys here: a
// Ctrl-C typed at the terminal meanwhile still stops the run in order.
bool TerminalConsole::stopRequested() const { return ended_ || gStopRequested || gInterrupts > 0; }

bool TerminalConsole::keyWaiting() {
  if (!pending_.empty()) return true;
  if (auto k = nextKey(false)) pending_.push_back(*k);
  // Once the input has ended, a read returns at once (with nothing), so the
  // caller is told to go ahead rather than to wait for ever.
  return !pending_.empty() || ended_;
}

void TerminalConsole::showLine(int row, int col, int width, const LineEditor& ed, int& offset) {
  const std::string& text = ed.text();
  if (ed.cursor() < offset) offset = ed.cursor();
  if (ed.cursor() >= offset + width) offset = ed.cursor() - width + 1;
  std::string shown = text.size() > static_cast<size_t>(offset) ? text.substr(offset, width) : "";
  shown.resize(width, ' ');
  setPosition(row, col);
  write(shown);
  setPosition(row, col + ed.cursor() - offset);
}

std::optional<std::string> TerminalConsole::readLine(int maxLen) {
  if (lineForPrompt_) {
    // A line given back is the line read, as if typed again.
    std::string line = lineForPrompt_->substr(0, static_cast<size_t>(std::max(maxLen, 0)));
    lineForPrompt_.reset();
    write(line);
    flush();
    return line;
  }
  int row = curRow_;
  const int col = curCol_;
  maxLen = std::max(maxLen, 0);
  // The visible field: up to the window edge and no wider than the line.
  const int room = winRight_ - (winLeft_ + col - 1) + 1;
  const int width = std::max(1, std::min(room, std::max(maxLen, 1)));
  const bool cursorWas = cursorOn_;
  cursorOn_ = true;
  std::vector<std::string>& history = history_[static_cast<size_t>(lineKind)];
  LineEditor ed(maxLen, history);
  const bool staysPut = lineStaysPut;
  int offset = 0;
  // After a resize the line is shown again where it now stands: in the
  // command window it moved up with the window's lines.
  fieldRedraw_ = [&] {
    if (winTop_ >= 2 && !staysPut) row = std::max(1, row - lastShift_);
    showLine(row, col, width, ed, offset);
  };
  struct Done {
    std::function<void()>& redraw;
    ~Done() { redraw = nullptr; }
  } done{fieldRedraw_};
  std::optional<std::string> result;
  bool hint = false;
  for (;;) {
    showLine(row, col, width, ed, offset);
    if (hint) {
      // Where the line was, until the next key: what Ctrl-C did and how to end.
      setPosition(row, col);
      const std::string_view notice = answerLine ? kAnswerInterruptHint : kInterruptHint;
      write(std::string(notice.substr(0, static_cast<size_t>(width))));
      setPosition(row, col);
    }
    flush();
    if (!suspended_ && !ended_) curs_set(ed.overwrite() ? 2 : 1);
    auto key = nextKey(true);
    if (!key) break;
    hint = false;
    if (key->ch == scan::kCtrlC) {
      // Ctrl-C at a line clears it (as Esc does) and says how to end.
      ed.apply(Key{scan::kEsc, 27});
      hint = width >= 40;
      continue;
    }
    if (!pageUpLine.empty() && key->scan == scan::kPgUp && key->ch == 0 && ed.text().empty()) {
      // PgUp on an empty line runs the line it stands for.
      result = pageUpLine;
      break;
    }
    auto outcome = ed.apply(*key);
    if (outcome == LineEditor::Outcome::kRefused) beep();
    if (outcome == LineEditor::Outcome::kEnded) break;
    if (outcome == LineEditor::Outcome::kAccepted) {
      result = ed.line();
      break;
    }
  }
  // Leave the line as accepted, from its first character, with the position
  // after it (as text written by write would leave it).
  std::string shown = result ? *result : ed.text();
  std::string field = shown.substr(0, std::min<size_t>(shown.size(), width));
  field.resize(width, ' ');
  setPosition(row, col);
  write(field);
  setPosition(row, col + static_cast<int>(shown.size()));
  cursorOn_ = cursorWas;
  if (result && !result->empty() && (history.empty() || history.back() != *result)) {
    history.push_back(*result);
    constexpr size_t kHistoryLines = 500;
    if (history.size() > kHistoryLines) history.erase(history.begin());
  }
  flush();
  return result;
}

void TerminalConsole::bell() {
  if (!suspended_ && !held_) beep();
}

void TerminalConsole::suspend() {
  if (suspended_) return;
  flush();
  suspended_ = true;
  gActive = 0;
  endwin();
  // The other program starts on a clean screen, not on what an earlier one
  // (or the terminal before VELOR) left there.
  clearTerminal();
  installSuspendedHandlers();
}

void TerminalConsole::resume() {
  if (!suspended_) return;
  suspended_ = false;
  gActive = 1;
  installSignalHandlers();
  // The size may have changed while another program had the terminal.
  takeNewSize();
  refresh();
  fullRepaint_ = true;
  followLayout();
  flush();
}

// --- A picture display holding the screen -------------------------------------------

void TerminalConsole::holdScreen(std::function<void()> onResize) {
  flush();
  held_ = true;
  onHeldResize_ = std::move(onResize);
  if (!suspended_ && !ended_) {
    curs_set(0);
    refresh();
  }
}

void TerminalConsole::releaseScreen() {
  if (!held_) return;
  held_ = false;
  onHeldResize_ = nullptr;
  fullRepaint_ = true;
  flush();
}

bool TerminalConsole::writeRaw(std::string_view bytes) {
  if (suspended_ || ended_) return false;
  std::fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) {
        if (errno == EAGAIN) {
          pollfd p{STDOUT_FILENO, POLLOUT, 0};
          if (::poll(&p, 1, 1000) <= 0) return false;
        }
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void TerminalConsole::eraseHeld() {
  if (!held_ || suspended_ || ended_) return;
  attrset(A_NORMAL);
  erase();
  clearok(stdscr, TRUE);
}

void TerminalConsole::putCell(int row, int col, const Cell& c) {
  if (!held_ || suspended_ || ended_ || row < 1 || col < 1 || row > LINES || col > COLS) return;
  drawCellAs(row, col, c);
}

void TerminalConsole::putBraille(int row, int col, uint8_t dots, int fg, int bg) {
  if (!held_ || suspended_ || ended_ || row < 1 || col < 1 || row > LINES || col > COLS) return;
  if (!utf8_) {
    // No braille without Unicode: a lit cell is a star.
    drawCellAs(row, col, Cell{static_cast<uint8_t>(dots ? '*' : ' '), static_cast<uint8_t>(fg),
                              static_cast<uint8_t>(bg), 0});
    return;
  }
  attr_t attr = A_NORMAL;
  short pair = 0;
  if (colours_ > 0) {
    CursesStyle st = cursesStyle(fg, bg, colours_);
    if (st.bold) attr |= A_BOLD;
    bool isNew = false;
    pair = static_cast<short>(pairs_.pairFor(st.fg, st.bg, isNew));
    if (isNew) init_pair(pair, static_cast<short>(st.fg), static_cast<short>(st.bg));
  } else if (fg & 8) {
    attr |= A_BOLD;
  }
  wchar_t text[2] = {static_cast<wchar_t>(0x2800 + dots), 0};
  cchar_t cc;
  setcchar(&cc, text, attr, pair, nullptr);
  mvadd_wch(row - 1, col - 1, &cc);
}

void TerminalConsole::showHeld() {
  if (!held_ || suspended_ || ended_) return;
  curs_set(0);
  refresh();
}

std::optional<std::string> TerminalConsole::queryTerminal(
    std::string_view request, int timeoutMs, const std::function<bool(const std::string&)>& done) {
  if (!writeRaw(request)) return std::nullopt;
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(answer) && answer.size() < 4096) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[256];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buf, static_cast<size_t>(n));
  }
  return answer;
}

void TerminalConsole::giveBackInput(std::string_view bytes) {
  // The push-back is a stack: the last byte goes in first.
  for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) ungetch(static_cast<uint8_t>(*it));
}

int TerminalConsole::terminalColumns() const { return COLS; }
int TerminalConsole::terminalLines() const { return LINES; }

int TerminalConsole::terminalPixelWidth() const {
  struct winsize ws {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_xpixel : 0;
}

int TerminalConsole::terminalPixelHeight() const {
  struct winsize ws {};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_ypixel : 0;
}

}  // namespace velor
