// The screen layout shared by both programs: the menu bar on row 1, the
// command window below it mirrored in a screen buffer, the twelve menu lines
// and the graphic characters.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "core/text.h"

namespace velor {

// Thrown when the keyboard input ends where an answer is required; the main
// loop then runs the stop sequence.
struct EndOfInput {};

// Code-page-437 graphic characters used by menus, boxes and the plot view.
namespace gfx {
constexpr char kFullBlock = static_cast<char>(219), kLowerHalf = static_cast<char>(220);
constexpr char kLeftHalf = static_cast<char>(221), kRightHalf = static_cast<char>(222);
constexpr char kUpperHalf = static_cast<char>(223), kHorizontal = static_cast<char>(196);
constexpr char kTopLeft = static_cast<char>(218), kBottomLeft = static_cast<char>(192);
constexpr char kBottomRight = static_cast<char>(217), kTopRight = static_cast<char>(191);
constexpr char kVertical = static_cast<char>(179), kTeeLeft = static_cast<char>(195);
constexpr char kTeeRight = static_cast<char>(180), kTeeBottom = static_cast<char>(193);
constexpr char kTeeTop = static_cast<char>(194), kCross = static_cast<char>(197);
constexpr char kArrowUp = 24, kArrowDown = 25, kArrowLeft = 27, kArrowRight = 26;
}  // namespace gfx

// Menu line numbers.
namespace menu {
constexpr int kStepByStep = 1, kHelp = 2, kMode = 3, kError = 4, kDuplicate = 5, kTitle = 6;
constexpr int kDos = 7, kAssembly = 8, kAutopause = 9, kReview = 10, kPlot = 11, kPlotData = 12;
}  // namespace menu

// The keyboard prompt as it is written over a command-window row.
constexpr std::string_view kKeyboardPrompt = "<>                                                                              ";
static_assert(kKeyboardPrompt.size() == kScreenCols);

struct MenuLine {
  Line<80> text;
  int nRanges = 0;
  std::array<std::pair<uint8_t, uint8_t>, 10> ranges{};  // highlighted columns
};

// The screen buffer: rows 1 .. kMaxScreenRows of command-window text.  The
// command window scrolls by moving the index of its first row instead of
// copying rows; buffer[k] always names command-window row k.
class ScreenBuffer {
 public:
  ScreenBuffer() { changed_.fill(true); }
  // Any access that could change row k counts as a change of it.
  Line<80>& operator[](int k) {
    const size_t p = physical(k);
    changed_[p] = true;
    return rows_[p];
  }
  const Line<80>& operator[](int k) const { return rows_[physical(k)]; }
  // Row k was drawn as it stands; unchanged(k) holds until it may change.
  void markDrawn(int k) { changed_[physical(k)] = false; }
  bool unchanged(int k) const { return !changed_[physical(k)]; }
  // Which of rows from..to are unchanged: bit k - from for row k.
  uint64_t unchangedRows(int from, int to) const;
  // Moves rows 2 .. last up to 1 .. last-1; the old row 1 becomes row last.
  void scrollUp(int last);
  void clear();

 private:
  size_t physical(int k) const {
    if (k >= 1 && k <= span_) return static_cast<size_t>(1 + (top_ + k - 1) % span_);
    return static_cast<size_t>(k);
  }
  std::array<Line<80>, kMaxScreenRows + 1> rows_{};  // [0] unused
  std::array<bool, kMaxScreenRows + 1> changed_{};    // by physical row
  int span_ = 0;  // rows that take part in the rotation (the window's last row)
  int top_ = 0;   // rotation of rows 1 .. span_
};

// The screen draws the command window lazily: scrolling and new lines
// change the buffer and mark rows as owed to the console, which are drawn
// when anything reads or changes the cells (a key wait, a tool drawing
// over the window, a test reading the screen, the terminal's refresh).
// On a backend that can move its rows, a scroll moves the grid's rows with
// the buffer's, and an owed row that still shows what it would be drawn
// with (its console tag intact, its buffer row unchanged) is not drawn
// again; the menu row likewise keeps a menu line drawn until it changes.
class Screen : private Console::PendingDraw {
 public:
  explicit Screen(Console& con) : con(con) {}
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Geometry from the display: rows = min(text rows, 50); also resets the
  // menu lines and the screen buffer.
  void setUp();
  // Draws menu line m on row 1 with its highlights; returns 1.
  int showMenuBar(int m);
  // Shows a line of text on the menu row instead of a menu line (a prompt
  // or a message); it stays there through a resize.
  void showMessageBar(std::string_view text);
  // Shows `message` on the menu row with the continue prompt of the
  // autopause menu, waits for a key, and puts the menu bar back.
  Key pause(std::string_view message);
  // Text window = the command window (rows 2..last+1), normal colour, window
  // background.
  void setCommandWindow();
  // Redraws the command window from the screen buffer.
  void redrawWindow();
  // Draws buffer row k (1..last) in the current window, now.
  void showRow(int k);
  // Advances the current row, scrolling at the end, and blanks it.
  void advanceRow();
  // Advances the current row (scrolling at the end) and shows the text there.
  void scrollText(std::string_view text);
  // Puts text into buffer row k, shows it and adds it to the transcript.
  void putRow(int k, std::string_view text);
  // Called before every wait for the keyboard (the owner saves its logs,
  // so that a run stopped from outside while it waits loses nothing).
  std::function<void()> beforeInput;
  void aboutToWait() {
    if (beforeInput) beforeInput();
  }
  // Waits for a keystroke; throws EndOfInput when the input has ended.
  Key waitKey();
  // As waitKey, but a script's line that is no key press (a command met
  // where a menu or pause waits) gives `instead` and is left to be read
  // by the command prompt: the menu closes, the pause ends.
  Key waitKeyOr(Key instead);
  // Reads a line of at most maxLen characters at the console position;
  // throws EndOfInput when the input has ended.
  std::string readLine(int maxLen);
  // Follows a change of the display's size: rows, last, half and quarter
  // anew (rows capped at 50), the newest lines of the command window and
  // the current row kept in view, and everything redrawn: the menu bar, the
  // window, then each tool open over it.  Returns the rows the window's
  // lines moved up.
  int followResize();
  // While it lives, `redraw` is called after a resize to draw a tool open
  // over the command window at the new size (innermost last).
  class RedrawScope {
   public:
    RedrawScope(Screen& scr, std::function<void()> redraw);
    ~RedrawScope();
    RedrawScope(const RedrawScope&) = delete;
    RedrawScope& operator=(const RedrawScope&) = delete;

   private:
    Screen& scr_;
  };
  // Writes the 80-character menu line 6 (the title line).
  void setTitleLine(std::string_view text);
  // Replaces the letters u, d (lines 2, 10) and l, r, u, d (line 12) by arrows.
  void setArrows();

  Console& con;
  int rows = 25, last = 24, half = 12, quarter = 6;
  int currentRow = 0;
  int menuBackground = 0, windowBackground = 1, normalColor = 7, highlightColor = 15;
  ScreenBuffer buffer;                 // rows 1..50
  std::array<MenuLine, 13> menus{};    // 1..12

 private:
  // Before every wait for input: the owner saves its logs, and the screen
  // shows everything owed.
  void readyForInput();
  // Draws the owed rows in the command window and leaves the console's
  // window, position and colours as they were.
  void settle() override;
  // Rows from..to of the command window are owed; the console's position
  // is left where drawing row `at` would leave it.
  void owe(int from, int to, int at);
  int owedFrom_ = 0, owedTo_ = -1;
  // Whether any row of the command window still carries the tag of a row
  // drawn from the buffer (the rows a scroll could keep without drawing).
  bool windowShowsAnyRow() const;
  uint32_t windowTag() const;
  uint32_t menuTag() const;
  MenuLine drawnMenu_{};       // the menu line the menu row was tagged for
  int shownMenu_ = 0;          // the menu line on the menu row (0: the text below)
  std::string shownMessage_;   // the text on the menu row when no menu line is
  std::vector<std::function<void()>> redraws_;  // of the tools open, innermost last
};

}  // namespace velor
