// The console of a terminal that cannot place the cursor (TERM=dumb, an
// unknown terminal type): the screen is kept in memory as on every console,
// and what it shows is written as lines.  The command-window lines go out as
// they come; before each wait for the keyboard come the rows that changed
// since the last wait (menus, boxes, help pages), the menu line a key is
// read for, and the prompt of a line.  Keys are typed one per line.
#pragma once

#include <iosfwd>
#include <optional>
#include <set>
#include <string>

#include "console/console.h"

namespace velor {

class LineConsole : public Console {
 public:
  // in, out: the terminal; rows: the screen height the layout is made for.
  // With catchInterrupt, Ctrl-C acts as Esc at a key and clears a line
  // being typed, and a second Ctrl-C within two seconds ends the input (the
  // run then stops in order), instead of killing the program.
  LineConsole(std::istream& in, std::ostream& out, int rows = 24, bool catchInterrupt = false);
  ~LineConsole() override;
  LineConsole(const LineConsole&) = delete;
  LineConsole& operator=(const LineConsole&) = delete;

  int textRows() const override { return rows_; }
  bool headless() const override { return false; }
  std::optional<Key> readKey() override;
  bool nextInputIsAKey() override;
  void unreadLine(std::string_view line) override;
  bool keyWaiting() override { return true; }
  bool stopRequested() const override;
  std::optional<std::string> readLine(int maxLen) override;
  void bell() override;
  void transcript(std::string_view line) override;
  void flush() override;

  // The key of one typed line: empty is Enter, "<Esc>" and the like name
  // keys, an escape sequence (an arrow key pressed) is decoded, otherwise
  // the first character.
  static Key keyOfLine(std::string_view line);

 private:
  // Writes the rows that changed since the last wait; `promptRow` (0: none)
  // is left for the prompt.  Returns whether row 1 was among them.
  bool showChanges(int promptRow);
  // The text of screen row r as shown: right blanks dropped, and on rows
  // below the menu bar a highlighted run marked by ">" in its first blank.
  std::string shownRow(int r) const;
  void emit(std::string_view text, bool newline = true);
  // Records what the console now waits for, to be written again when the
  // program continues after Ctrl-Z (on its own line, or as a prompt that
  // the typing follows).  Empty: no wait.
  void waitingFor(std::string_view text, bool ownLine);
  std::string outward(std::string_view cp437) const;
  // Shows what a key is read for (the changed rows, the menu line).
  void showForKey();
  // One typed line; false at the end of the input, or with `interrupted`
  // set when Ctrl-C came first (the line typed so far is gone then).
  bool typedLine(std::string& line, bool& interrupted);

  std::istream& in_;
  std::ostream& out_;
  int rows_;
  bool utf8_ = false;
  std::set<std::string> known_;    // texts the user has before them
  std::set<std::string> sinceWait_;  // texts written since the last wait
  std::string lastWritten_;        // the last line written
  std::string echo_;               // the line just typed, as the reader will log it
  bool catchInterrupt_;
  bool stopped_ = false;           // a second Ctrl-C soon after the first
  std::string held_;               // a line looked at and not yet read
  std::optional<std::string> lineForPrompt_;  // a line given back for the next line read
  bool holding_ = false;
  double lastInterrupt_ = -10.0;   // seconds on the steady clock
};

}  // namespace velor
