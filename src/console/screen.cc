#include "console/screen.h"

#include <algorithm>
#include <utility>

namespace velor {

// The lazy redraw's bookkeeping (which owed rows still show their buffer
// row) decides nothing about the input: coverage-guided fuzzing learns
// nothing from instrumenting it and would pay for it at every key wait.
#if defined(__clang__)
#define VELOR_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))
#else
#define VELOR_NO_COVERAGE
#endif

namespace {
struct MenuSpec {
  std::string_view text;
  std::initializer_list<std::pair<uint8_t, uint8_t>> ranges;
};

const MenuSpec kMenus[13] = {
    {"", {}},
    {"  [stepbystep_mode]  Insert  Replace  Skip  Help  Mode_change  <ENTER>no_change",
     {{22, 22}, {30, 30}, {39, 39}, {45, 45}, {51, 51}, {65, 69}}},
    {"[help_menu]  move_[u d  PgUp PgDn  home end]   topic_[Select Print]   esc/Quit",
     {{20, 43}, {55, 55}, {62, 62}, {71, 73}, {75, 75}}},
    {"   [mode_menu]   interActive   Fileinput   Stepbystep   Help  <ENTER>_no_change",
     {{23, 23}, {32, 32}, {44, 44}, {57, 57}, {64, 68}}},
    {"  [error menu]   Error_list  Census  Dosopx  review_[Input Output]  Help  Quit",
     {{18, 18}, {30, 30}, {38, 38}, {54, 54}, {60, 60}, {69, 69}, {75, 75}}},
    {"  duplicate  A  B  (A & B exist; B is redefined)  Accept  Reverse  Cancel  Help",
     {{51, 51}, {59, 59}, {68, 68}, {76, 76}}},
    {"", {}},
    {"   [DosOperations]  DOS  DosControl  Help  Exit  Filenames  <ENTER>option_exit",
     {{21, 21}, {29, 29}, {38, 38}, {44, 44}, {50, 50}, {62, 66}}},
    {" FEM assembly of               Element        Type", {}},
    {"  [autopause]    Off   Increment            Help   Mode    <ENTER>_to_continue",
     {{18, 18}, {24, 24}, {45, 45}, {52, 52}, {61, 65}}},
    {"review                            Mark u d PgUp PgDn Home End Quit|Esc    /",
     {{35, 35}, {40, 63}, {68, 70}}},
    {"_  view/plot  [Xy Zx zY perspecTive Orientation]  [Element Nodepoint]  esc/Quit",
     {{16, 16}, {19, 19}, {23, 23}, {32, 32}, {37, 37}, {52, 52}, {60, 60}, {72, 74}, {76, 76}}},
    {"   View [Step Find data] [l r x u d home end esc PgUp PgDn] [Element NODEPOINT]",
     {{4, 4}, {10, 10}, {15, 15}, {20, 20}, {27, 31}, {33, 48}, {50, 58}, {62, 62}, {70, 78}}},
};
}  // namespace

void ScreenBuffer::scrollUp(int last) {
  if (last < 2) return;
  if (last != span_) {
    // The window changed size: lay the rows out plainly again first.
    std::array<Line<80>, kMaxScreenRows + 1> plain = rows_;
    for (int k = 1; k <= kMaxScreenRows; ++k) plain[k] = (*this)[k];
    rows_ = plain;
    span_ = last;
    top_ = 0;
    changed_.fill(true);
  }
  top_ = (top_ + 1) % span_;
}

VELOR_NO_COVERAGE uint64_t ScreenBuffer::unchangedRows(int from, int to) const {
  uint64_t bits = 0;
  for (int k = from; k <= to && k - from < 64; ++k) {
    // physical(k), spelt out: a call would bring its instrumentation along.
    const int p = k >= 1 && k <= span_ ? 1 + (top_ + k - 1) % span_ : k;
    if (!changed_[static_cast<size_t>(p)]) bits |= uint64_t{1} << (k - from);
  }
  return bits;
}

void ScreenBuffer::clear() {
  for (auto& r : rows_) r.clear();
  changed_.fill(true);
  span_ = 0;
  top_ = 0;
}

Screen::~Screen() {
  // The console outlives the screen only in tests; it must not call back.
  con.onResize = nullptr;
  con.owe(nullptr);
}

void Screen::owe(int from, int to, int at) {
  if (owedTo_ < owedFrom_) {
    owedFrom_ = from;
    owedTo_ = to;
  } else {
    owedFrom_ = std::min(owedFrom_, from);
    owedTo_ = std::max(owedTo_, to);
  }
  con.owe(this);
  // Where the drawing would have left the position (past the row's end).
  con.setPosition(at, kScreenCols + 1);
}

VELOR_NO_COVERAGE void Screen::settle() {
  if (owedTo_ < owedFrom_) return;
  const int from = std::max(owedFrom_, 1), to = std::min(owedTo_, last);
  owedFrom_ = 0;
  owedTo_ = -1;
  const int top = con.windowTop(), left = con.windowLeft(), bottom = con.windowBottom(), right = con.windowRight();
  const int row = con.positionRow(), col = con.positionCol(), fg = con.textColor(), bg = con.background();
  setCommandWindow();
  // A row still shows its buffer row when its console tag is intact and the
  // buffer row unchanged since it was drawn: drawing it again changes nothing.
  const uint64_t showing = con.rowsTagged(from + 1, to + 1, windowTag()) & buffer.unchangedRows(from, to);
  for (int k = from; k <= to; ++k)
    if (!((showing >> (k - from)) & 1)) showRow(k);
  con.setWindow(top, left, bottom, right);
  con.setPosition(row, col);
  con.setTextColor(fg);
  con.setBackground(bg);
}

void Screen::setUp() {
  con.onResize = [this] { return followResize(); };
  rows = std::min(con.textRows(), kMaxScreenRows);
  if (rows < 3) rows = 3;
  last = rows - 1;
  half = (rows - 1) / 2;
  quarter = half / 2;
  currentRow = 0;
  con.settle();
  buffer.clear();
  for (int m = 1; m <= 12; ++m) {
    MenuLine& ml = menus[m];
    ml.text.set(kMenus[m].text);
    ml.nRanges = 0;
    for (auto r : kMenus[m].ranges) ml.ranges[ml.nRanges++] = r;
  }
}

void Screen::setArrows() {
  menus[menu::kHelp].text(20) = gfx::kArrowUp;
  menus[menu::kHelp].text(22) = gfx::kArrowDown;
  menus[menu::kReview].text(40) = gfx::kArrowUp;
  menus[menu::kReview].text(42) = gfx::kArrowDown;
  MenuLine& p = menus[menu::kPlotData];
  p.text(27) = gfx::kArrowLeft;
  p.text(29) = gfx::kArrowRight;
  p.text(33) = gfx::kArrowUp;
  p.text(35) = gfx::kArrowDown;
}

void Screen::setTitleLine(std::string_view text) { menus[menu::kTitle].text.set(text); }

uint32_t Screen::windowTag() const {
  return 0x1000000u | static_cast<uint32_t>(normalColor & 15) << 8 | static_cast<uint32_t>(windowBackground & 15);
}

uint32_t Screen::menuTag() const {
  return 0x2000000u | static_cast<uint32_t>(highlightColor & 15) << 16 | static_cast<uint32_t>(normalColor & 15) << 8 |
         static_cast<uint32_t>(menuBackground & 15);
}

bool Screen::windowShowsAnyRow() const { return con.rowsTagged(2, last + 1, windowTag()) != 0; }

int Screen::showMenuBar(int m) {
  if (m < 1 || m > 12) return 1;
  shownMenu_ = m;
  const MenuLine& ml = menus[m];
  con.setWindow(1, 1, 1, kScreenCols);
  con.setBackground(menuBackground);
  con.setTextColor(normalColor);
  const bool same = con.rowTag(1) == menuTag() && drawnMenu_.text.c == ml.text.c &&
                    drawnMenu_.nRanges == ml.nRanges && drawnMenu_.ranges == ml.ranges;
  if (same) {
    // The menu row shows this line already; what drawing it would have
    // brought up to date first still is.
    con.settle();
  } else {
    static const std::string kBlankRow(kScreenCols, ' ');
    con.setPosition(1, 1);
    con.write(kBlankRow);
    con.setPosition(1, 1);
    // Column 80 too: the review's menu line ends there (the other lines are
    // blank in it).
    con.write(ml.text.cols(1, 80));
    con.setTextColor(highlightColor);
    for (int i = 0; i < ml.nRanges; ++i) {
      auto [a, b] = ml.ranges[i];
      con.setPosition(1, a);
      con.write(ml.text.cols(a, b));
    }
    drawnMenu_ = ml;
    con.tagRow(1, menuTag());
  }
  con.setTextColor(normalColor);
  con.setPosition(1, 1);
  con.present();
  return 1;
}

void Screen::showMessageBar(std::string_view text) {
  shownMenu_ = 0;
  shownMessage_.assign(text.substr(0, kScreenCols - 1));
  con.setWindow(1, 1, 1, kScreenCols);
  con.setBackground(menuBackground);
  con.setTextColor(normalColor);
  con.setPosition(1, 1);
  std::string line = shownMessage_;
  line.resize(kScreenCols, ' ');
  con.write(line);
  con.setPosition(1, static_cast<int>(shownMessage_.size()) + 1);
}

Key Screen::pause(std::string_view message) {
  // The words and the columns of the autopause menu's "<ENTER>_to_continue".
  const MenuLine& autopause = menus[menu::kAutopause];
  const std::string_view prompt = autopause.text.cols(60, 78);
  std::string line(message.substr(0, 58));
  line.resize(59, ' ');
  line += prompt;
  const int menuBefore = shownMenu_;
  const std::string messageBefore = shownMessage_;
  showMessageBar(trimRight(line));
  con.setTextColor(highlightColor);
  con.setPosition(1, 61);
  con.write(autopause.text.cols(61, 65));
  con.setTextColor(normalColor);
  con.setPosition(1, 1);
  con.transcript(trimRight(line));
  // Where a person looks, on the command row too, until the key comes; the
  // row goes again after it.
  const bool onRow = !con.headless();
  if (onRow) {
    advanceRow();
    buffer[currentRow].set(trimRight(line));
    setCommandWindow();
    owe(currentRow, currentRow, currentRow);
  }
  // Any key continues; a script's next command does too, and stays to run.
  // A key that is no answer to the wait (the first digit of the next
  // value) is not lost: it is read again where the input goes on.
  Key k = waitKeyOr(Key{scan::kEnter, 13});
  const auto ch = static_cast<unsigned char>(k.ch);
  if (k.scan != scan::kEnter && k.scan != scan::kEsc && k.ch != ' ' && ch >= 32 && ch < 127) con.unreadKey(k);
  if (onRow) {
    buffer[currentRow].clear();
    setCommandWindow();
    owe(currentRow, currentRow, currentRow);
    --currentRow;
  }
  if (menuBefore > 0)
    showMenuBar(menuBefore);
  else
    showMessageBar(messageBefore);
  return k;
}

int Screen::followResize() {
  const int newRows = std::clamp(con.textRows(), 3, kMaxScreenRows);
  int shift = 0;
  if (newRows != rows) {
    const int newLast = newRows - 1;
    // A window that shrinks below the current row loses its oldest lines.
    if (currentRow > newLast) {
      shift = currentRow - newLast;
      for (int k = 1; k <= newLast; ++k) buffer[k] = buffer[k + shift];
      currentRow = newLast;
    }
    for (int k = newLast + 1; k <= kMaxScreenRows; ++k) buffer[k].clear();
    rows = newRows;
    last = newLast;
    half = (rows - 1) / 2;
    quarter = half / 2;
  }
  con.setWindow(1, 1, kMaxScreenRows, kScreenCols);
  con.setBackground(menuBackground);
  con.clearScreen();
  if (shownMenu_ > 0)
    showMenuBar(shownMenu_);
  else
    showMessageBar(shownMessage_);
  redrawWindow();
  // A copy: a tool may close (and pop itself) only after its redraw ran.
  const auto redraws = redraws_;
  for (const auto& r : redraws) r();
  return shift;
}

Screen::RedrawScope::RedrawScope(Screen& scr, std::function<void()> redraw) : scr_(scr) {
  scr_.redraws_.push_back(std::move(redraw));
}

Screen::RedrawScope::~RedrawScope() { scr_.redraws_.pop_back(); }

// Buffer row k appears on screen row k + 1, because row 1 belongs to the menu bar.
void Screen::setCommandWindow() {
  con.setWindow(2, 1, last + 1, kScreenCols);
  con.setTextColor(normalColor);
  con.setBackground(windowBackground);
}

void Screen::showRow(int k) {
  if (k < 1 || k > last) return;
  con.setPosition(k, 1);
  con.write(std::as_const(buffer)[k].all());
  // In the command window in its colours, the row now shows buffer row k.
  if (con.windowTop() == 2 && con.windowLeft() == 1 && con.windowBottom() == last + 1 &&
      con.windowRight() == kScreenCols && con.textColor() == (normalColor & 15) &&
      con.background() == (windowBackground & 15)) {
    con.tagRow(k + 1, windowTag());
    buffer.markDrawn(k);
  }
}

void Screen::redrawWindow() {
  setCommandWindow();
  owe(1, last, last);
  con.present();
}

void Screen::advanceRow() {
  setCommandWindow();
  ++currentRow;
  if (currentRow > last) {
    buffer.scrollUp(last);
    // The grid's rows move with the buffer's where the backend allows; the
    // owed rows below then find most of the window showing already.  When
    // no row shows its buffer row (many lines went by since the window was
    // last drawn), every row the move would bring up is owed and drawn
    // whole again anyway, and the bottom row keeps its cells either way:
    // the move is skipped.
    if (windowShowsAnyRow()) con.moveRowsUp(2, last + 1);
    buffer[last].clear();
    currentRow = last;
    owe(1, last - 1, last - 1);
  } else {
    for (int k = currentRow; k <= last; ++k) buffer[k].clear();
    owe(currentRow, last, last);
  }
  buffer[currentRow].clear();
}

void Screen::putRow(int k, std::string_view text) {
  if (k < 1 || k > last) return;
  buffer[k].set(text);
  setCommandWindow();
  owe(k, k, k);
  con.transcript(buffer[k].cols(1, 79));
  con.present();
}

// The text must not be a view into the buffer, since advanceRow shifts and clears rows before
// putRow stores it.
void Screen::scrollText(std::string_view text) {
  advanceRow();
  putRow(currentRow, text);
}

void Screen::readyForInput() {
  aboutToWait();
  con.settle();
  con.flush();
}

Key Screen::waitKey() {
  readyForInput();
  auto k = con.readKey();
  if (!k) throw EndOfInput{};
  return *k;
}

Key Screen::waitKeyOr(Key instead) {
  readyForInput();
  if (!con.nextInputIsAKey()) return instead;
  auto k = con.readKey();
  if (!k) throw EndOfInput{};
  return *k;
}

std::string Screen::readLine(int maxLen) {
  readyForInput();
  auto l = con.readLine(maxLen);
  if (!l) throw EndOfInput{};
  return *l;
}

}  // namespace velor
