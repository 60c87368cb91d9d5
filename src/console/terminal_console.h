// The interactive console: the cell grid drawn on a real terminal with
// curses, keys decoded into PC scan codes, and an editing line reader.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/key_decoder.h"

namespace velor {

// What a line shows after Ctrl-C cleared it, until the next key.
constexpr std::string_view kInterruptHint =
    "Ctrl-C clears the line. Type stop to end VELOR; Ctrl-C twice ends it now.";
// The same at a line that is an answer, where stop is no command.
constexpr std::string_view kAnswerInterruptHint = "Ctrl-C clears the line; Ctrl-C twice ends VELOR now.";

// The smallest terminal every screen of the fixed 80-column layout fits into.
constexpr int kMinTerminalCols = 80, kMinTerminalRows = 24;

// PC key of a curses key code: a KEY_* function-key code, or a character code
// below 256 (ASCII, control characters, or a code-page-437 byte).  Codes with
// no PC equivalent give scan 0 and ch 0.
Key keyFromCurses(int code);
// Code-page-437 byte of a Unicode character typed on the terminal (0 when the
// code page has no such character).
uint8_t cp437FromUnicode(char32_t cp);

// How one PC colour pair (foreground 0..15 on background 0..15) is drawn on a
// terminal with the given number of colours.
struct CursesStyle {
  int fg = 7;          // curses colour number
  int bg = 0;          // curses colour number
  bool bold = false;   // bright foreground shown by the bold attribute
};
CursesStyle cursesStyle(int pcFg, int pcBg, int terminalColours);

// Colour pairs handed out on first use, because terminals offer fewer pairs
// than the 256 PC combinations and a screen uses only a handful.
class PairTable {
 public:
  // maxPairs: the terminal's COLOR_PAIRS (pair 0 is the terminal's default).
  explicit PairTable(int maxPairs);
  // Pair number for a curses (fg, bg) combination; isNew tells the caller to
  // define it.  When the pairs run out, pair 0 is returned.
  int pairFor(int fg, int bg, bool& isNew);
  void reset();

 private:
  int maxPairs_;
  int next_ = 1;
  std::array<short, 256> pairs_{};  // index fg*16+bg; 0 = not yet defined
};

// ASCII stand-in of a code-page-437 byte for terminals without UTF-8.
char asciiFallback(uint8_t byte);

// The editing state of one input line: insertion, deletion, cursor motion,
// history recall.  Free of the terminal so that it can be exercised alone.
class LineEditor {
 public:
  enum class Outcome { kEditing, kAccepted, kEnded, kRefused };

  // history: earlier accepted lines, oldest first (read only).
  LineEditor(int maxLen, const std::vector<std::string>& history);
  // Applies one key; kAccepted on Enter, kEnded on Ctrl-D of an empty line,
  // kRefused for a character beyond the typing room.  Typing may go on past
  // maxLen (the user is not stopped in mid-word); line() is then cut.
  Outcome apply(Key key);
  const std::string& text() const { return text_; }
  // The line as accepted: the text cut to maxLen.
  std::string line() const { return text_.substr(0, static_cast<size_t>(maxLen_)); }
  // How far typing may go: well past any line, but bounded.
  static constexpr int kTypingRoom = 255;
  int cursor() const { return cursor_; }
  bool overwrite() const { return overwrite_; }

 private:
  void recall(int index);

  int maxLen_;
  const std::vector<std::string>& history_;
  std::string text_;
  int cursor_ = 0;
  bool overwrite_ = false;
  int historyIndex_;      // history_.size() = the line being typed
  std::string pending_;   // the line being typed while history is shown
};

class TerminalConsole : public Console {
 public:
  // Takes over the terminal on stdin/stdout; nothing when curses cannot
  // drive it (unknown terminal type).
  static std::unique_ptr<TerminalConsole> open();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  int textRows() const override;
  bool headless() const override { return false; }
  std::optional<Key> readKey() override;
  bool keyWaiting() override;
  bool typedAhead() override;
  void unreadKey(Key k) override;
  void unreadLine(std::string_view line) override;
  bool stopRequested() const override;
  std::optional<std::string> readLine(int maxLen) override;
  void bell() override;
  void transcript(std::string_view) override {}
  void flush() override;
  void suspend() override;
  void resume() override;

  // --- A picture display holding the screen (the plot view) -------------------
  // From holdScreen to releaseScreen the console draws nothing of its own (its
  // cells are kept and keys are read as usual); a resize calls onResize
  // instead of redrawing the cells.
  void holdScreen(std::function<void()> onResize);
  // Gives the screen back: the text screen is redrawn in full from the cells.
  void releaseScreen();
  bool screenHeld() const { return held_; }
  // Bytes straight to the terminal, after what curses still had to send;
  // false when the terminal cannot take them.
  bool writeRaw(std::string_view bytes);
  // While held: blanks the terminal, draws one cell there (not into the
  // cells: a code-page-437 character, or a braille pattern U+2800 + dots),
  // and makes what was drawn visible.
  void eraseHeld();
  void putCell(int row, int col, const Cell& c);
  void putBraille(int row, int col, uint8_t dots, int fg, int bg);
  void showHeld();
  // Sends request to the terminal and collects the bytes that come back
  // until done says the answer is complete or timeoutMs pass.  Nothing when
  // the terminal cannot be written.
  std::optional<std::string> queryTerminal(std::string_view request, int timeoutMs,
                                           const std::function<bool(const std::string&)>& done);
  // Puts bytes read past the key input (keys typed during a query) back in
  // front of it.
  void giveBackInput(std::string_view bytes);
  // The terminal's size in character cells and, when it tells, in pixels
  // (0 when it does not).
  int terminalColumns() const;
  int terminalLines() const;
  int terminalPixelWidth() const;
  int terminalPixelHeight() const;
  bool unicode() const { return utf8_; }

 protected:
  void touched(int row, int col) override;

 private:
  TerminalConsole();
  // One keystroke from the terminal: a key, or end of input.  Resizes are
  // handled on the way (redraw, or the too-small notice).
  std::optional<Key> nextKey(bool wait);
  // One character typed within ms milliseconds (-1: however long it takes);
  // resizes are handled on the way.
  enum class Read { kChar, kNone, kEnd };
  Read readChar(int ms, char32_t& out);
  // The key of an Esc just read and of what follows it.
  Key escapeKey();
  void handleResize();
  // Takes over the terminal's size when it differs from the one curses has.
  bool takeNewSize();
  // Lets the owner of the layout follow a new size (onResize), keeping the
  // window, position and colours of the code that was interrupted.
  void followLayout();
  // Shows the enlarge-me notice until the terminal is large enough; false
  // when the input ended meanwhile.
  bool waitUntilLargeEnough();
  bool tooSmall() const;
  void drawCell(int row, int col);
  void drawCellAs(int row, int col, const Cell& c);
  void render();
  void showLine(int row, int col, int width, const LineEditor& ed, int& offset);

  std::array<std::array<bool, kScreenCols>, kMaxScreenRows> dirty_{};
  bool fullRepaint_ = true;
  bool suspended_ = false;
  bool ended_ = false;
  bool utf8_ = true;
  bool held_ = false;
  std::function<void()> onHeldResize_;
  int colours_ = 0;
  PairTable pairs_{0};
  std::array<wchar_t, 256> wide_{};
  std::deque<Key> pending_;      // keys read ahead by keyWaiting, or given back
  // A line given back for the next line read (the keys of menus on the
  // way do not take it).
  std::optional<std::string> lineForPrompt_;
  // When the last Ctrl-C was taken as a key.
  std::optional<std::chrono::steady_clock::time_point> lastInterrupt_;
  std::optional<char32_t> again_;  // a character to be read again
  int layoutRows_ = 0;     // the rows the layout was last made for
  int layouts_ = 0;        // layouts followed so far
  int lastShift_ = 0;      // rows the window's lines moved up at the last one
  bool inLayout_ = false;
  std::function<void()> fieldRedraw_;  // shows the line being typed again
  std::array<std::vector<std::string>, kLineKinds> history_;  // by LineKind
};

}  // namespace velor
