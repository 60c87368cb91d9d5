// The text-screen platform: an 80-column character screen with colours,
// a text window, and a keyboard that delivers PC scan codes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velor {

// A keystroke as the PC keyboard service reports it: scan code + character.
struct Key {
  uint8_t scan = 0;
  char ch = 0;
};

// Scan codes of the keys the tools react to.
namespace scan {
constexpr uint8_t kEsc = 1, kBackspace = 14, kTab = 15, kEnter = 28, kSpace = 57;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77;
constexpr uint8_t kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
// Ctrl-C as a key (the C key with the control character 3).
constexpr uint8_t kC = 46;
constexpr char kCtrlC = 3;
// Scan code of a printable character on a US keyboard (0 when none).
uint8_t forChar(char c);
}  // namespace scan

// One character cell of the screen: a code-page-437 byte and its colours.
struct Cell {
  uint8_t ch = ' ';
  uint8_t fg = 7;
  uint8_t bg = 0;
  uint8_t spare = 0;  // keeps a cell one 32-bit word, so rows copy fast
};
static_assert(sizeof(Cell) == 4);

constexpr int kMaxScreenRows = 50;
constexpr int kLineKinds = 2;
constexpr int kScreenCols = 80;

// The platform text screen.  Coordinates are 1-based; output is clipped to
// the current text window and never wraps.  Text is code page 437 bytes.
class Console {
 public:
  virtual ~Console() = default;

  // Text rows the display offers (the caller limits it to 50).
  virtual int textRows() const = 0;
  // True for the scripted backend that reads keys and lines from a stream.
  virtual bool headless() const = 0;

  // Text window in screen coordinates (rows top..bottom, columns left..right).
  void setWindow(int top, int left, int bottom, int right);
  int windowTop() const { return winTop_; }
  int windowLeft() const { return winLeft_; }
  int windowBottom() const { return winBottom_; }
  int windowRight() const { return winRight_; }
  void setTextColor(int c) { fg_ = static_cast<uint8_t>(c & 15); }
  void setBackground(int c) { bg_ = static_cast<uint8_t>(c & 15); }
  int textColor() const { return fg_; }
  int background() const { return bg_; }
  // Position inside the window (1-based row and column of the window).
  void setPosition(int row, int col);
  int positionRow() const { return curRow_; }
  int positionCol() const { return curCol_; }
  // Writes text at the position in the current colours; the position moves on.
  void write(std::string_view text);
  // Blanks the window (or the whole screen) in the current background.
  void clearWindow();
  void clearScreen();
  void setCursorVisible(bool on) { cursorOn_ = on; }

  // The cell grid as the screen shows it now (rows 1..kMaxScreenRows).
  const Cell& cell(int row, int col) const {
    settle();
    return cells_[row - 1][col - 1];
  }
  // Text of one screen row, columns 1..80, as CP437 bytes.
  std::string rowText(int row) const;

  // A drawer that keeps its own copy of what some rows show (the screen's
  // command window) may tag a row it has just drawn; any later change to
  // the row's cells drops the tag, so a tag still there vouches that the
  // row shows what the drawer drew.  Only a backend that tracks no changes
  // keeps tags (tagRow does nothing otherwise; rowTag is then always 0).
  uint32_t rowTag(int row) const { return row >= 1 && row <= kMaxScreenRows ? rowTags_[row - 1] : 0; }
  // Which of rows first..last carry `tag`: bit r - first for row r.
  uint64_t rowsTagged(int first, int last, uint32_t tag) const;
  void tagRow(int row, uint32_t tag) {
    if (!tracksChanges_ && row >= 1 && row <= kMaxScreenRows) rowTags_[row - 1] = tag;
  }
  // Moves the cells of rows top+1..bottom up to top..bottom-1 with their
  // tags, as they stand (an update owed to the grid is not drawn first);
  // row bottom keeps its cells but loses its tag.  Only a backend that
  // tracks no changes moves rows; returns whether the rows moved.
  bool moveRowsUp(int top, int bottom);

  // Waits for one key; nothing when the input has ended.
  virtual std::optional<Key> readKey() = 0;
  // False when the next input is a script's line that is not a key press
  // (longer than one character, no key name, neither yes nor no), such as a
  // first command where a question waits for its answer.  A person's key
  // is always a key.
  virtual bool nextInputIsAKey() { return true; }
  // True when a key is waiting (the terminal) or always (the scripted input).
  virtual bool keyWaiting() = 0;
  // True only when a person has typed keys that are not read yet (typed
  // ahead while a command ran, or a paste): such keys are the start of a
  // line, not answers to a menu that came up meanwhile.
  virtual bool typedAhead() { return false; }
  // Gives a key back: the next key or line read starts with it (a menu that
  // a key closes leaves that key to the prompt).  Consoles that read whole
  // lines keep none.
  virtual void unreadKey(Key) {}
  // Gives a whole line back: the next line read is this one (a command met
  // where values were read goes to the prompt).  On a person's console the
  // keys of a menu that comes first are read as they are typed; a script
  // reads the line where the menu waits, which closes it as any line does.
  virtual void unreadLine(std::string_view) {}
  // While set (the start question, whose answer decides whether the run
  // goes on), Ctrl-C ends the run at once instead of acting as Esc.
  bool interruptEnds = false;
  // While set, the line being read is an answer (a shell command, a file
  // name, a number), not a command line: the notice of Ctrl-C does not
  // offer stop, which would be taken as that answer.
  bool answerLine = false;
  // True once the input has ended or a hang-up or Ctrl-C asked the run to
  // stop: a wait for keys from elsewhere (the plot window) gives up then.
  virtual bool stopRequested() const { return false; }
  // Reads one line of at most maxLen characters at the position, echoing it
  // in the window; nothing when the input has ended.
  virtual std::optional<std::string> readLine(int maxLen) = 0;
  // What a line read is: a command at the prompt, or a shell command; each
  // kind has its own recall list, so that Up at the prompt recalls commands
  // only.  Set by the reader of a line, back to kCommand after it.
  enum class LineKind { kCommand, kShell };
  LineKind lineKind = LineKind::kCommand;
  // Whether the line being read sits on a row of its own that a resize does
  // not move (a tool's field at a fixed row), rather than on a command-window
  // line that moves up with the window's lines.  Set by the reader of such a
  // line, back to false after it.
  bool lineStaysPut = false;
  // When not empty: PgUp on an empty line gives this line, as if typed (the
  // prompt's way to the newest output).  Set by the reader of such a line,
  // cleared after it.
  std::string pageUpLine;
  // Rings the bell.
  virtual void bell() = 0;
  // A line that appears in the command window, for the plain transcript of
  // the headless backend (ignored by the terminal).
  virtual void transcript(std::string_view line) = 0;
  // Makes what was written visible, and sends out everything kept back
  // (the headless transcript): before a wait, a shell command, the end.
  virtual void flush() = 0;
  // Makes what was drawn visible where a person watches the screen; the
  // headless screen is only ever read back, so it keeps its transcript
  // buffered and does nothing here.
  virtual void present() { flush(); }

  // A drawer that owes the grid an update it put off (the screen's lazy
  // redraw of the command window): the console asks it to settle before
  // anything reads or changes the cells.
  class PendingDraw {
   public:
    virtual void settle() = 0;

   protected:
    ~PendingDraw() = default;
  };
  void owe(PendingDraw* drawer) { pending_ = drawer; }
  // Brings the grid up to date (what a reader of the cells must call first).
  void settle() const {
    if (!pending_) return;
    PendingDraw* d = pending_;
    pending_ = nullptr;
    d->settle();
  }
  // Suspends the full screen so that another program can use the terminal,
  // and takes it back afterwards (shell commands).
  virtual void suspend() {}
  virtual void resume() {}

  // Called by a backend whose display changed size, once the new size is in
  // textRows(): the owner of the layout redraws everything for it and
  // returns how many rows the lines of its command window moved up (a line
  // being typed there moves with them).
  std::function<int()> onResize;

 protected:
  Console();
  // Called after a cell changed (the terminal backend marks it dirty), when
  // the backend wants to know (tracksChanges_).
  virtual void touched(int /*row*/, int /*col*/) {}
  bool tracksChanges_ = true;

  using Grid = std::array<std::array<Cell, kScreenCols>, kMaxScreenRows>;
  static_assert(sizeof(Grid) == sizeof(Cell) * kScreenCols * kMaxScreenRows, "the grid is one run of cells");
  // The constructor fills the grid with blank cells in one run; in the
  // union the compiler does not initialise it cell by cell before that.
  union {
    Grid cells_;
  };
  int winTop_ = 1, winLeft_ = 1, winBottom_ = 25, winRight_ = kScreenCols;
  int curRow_ = 1, curCol_ = 1;
  uint8_t fg_ = 7, bg_ = 0;
  bool cursorOn_ = true;
  mutable PendingDraw* pending_ = nullptr;
  std::array<uint32_t, kMaxScreenRows> rowTags_{};

 private:
  // write() once the grid is settled.
  void storeText(std::string_view text);
};

// Marks the lines read while it lives as answers (see Console::answerLine).
struct AnswerLine {
  explicit AnswerLine(Console& c) : con(c) { con.answerLine = true; }
  ~AnswerLine() { con.answerLine = false; }
  AnswerLine(const AnswerLine&) = delete;
  AnswerLine& operator=(const AnswerLine&) = delete;
  Console& con;
};

// Unicode (UTF-8) text of a code-page-437 byte string, for terminals and files.
std::string cp437ToUtf8(std::string_view text);
// UTF-8 of one code-page-437 byte.
std::string_view cp437Glyph(uint8_t byte);
// Code-page-437 bytes of UTF-8 text; characters without a CP437 form become '?'.
std::string utf8ToCp437(std::string_view text);

}  // namespace velor
