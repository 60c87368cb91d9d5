// Scripted console: keys and lines come from a stream, command-window lines
// go to another stream as a plain transcript; the screen lives in memory.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "console/console.h"
#include "core/recycled_storage.h"

namespace velor {

class HeadlessConsole : public Console, public RecycledStorage<HeadlessConsole> {
 public:
  // in: the script of keys and lines; out: the transcript (may be null).
  HeadlessConsole(std::istream& in, std::ostream* out, int rows = 25);
  // (Storage recycled, for its grid: the constructor sets every member.)

  int textRows() const override { return rows_; }
  bool headless() const override { return true; }
  std::optional<Key> readKey() override;
  bool nextInputIsAKey() override;
  bool keyWaiting() override { return true; }
  std::optional<std::string> readLine(int maxLen) override;
  void unreadLine(std::string_view line) override;
  void bell() override { ++bells_; }
  void transcript(std::string_view line) override;
  void flush() override;
  // Nothing to show: the screen is read back, the transcript goes out in
  // blocks (and before every wait, at flush).
  void present() override {}

  int bells() const { return bells_; }
  // A program driving the run line by line (the notebook kernel) has to know
  // when VELOR waits: with a marker set, every wait for input first writes
  // one line "MARKER key", "MARKER line" or "MARKER key-or-line" (a wait
  // that takes a command line as the command it is) and flushes it.
  void setReadyMarker(std::string marker) { readyMarker_ = std::move(marker); }
  // Decodes one script line into a key: "" is Enter, "<Esc>" etc. name keys.
  static Key keyFromLine(std::string_view line);
  // True when a script line reads as a key press: empty, one character, a
  // key name, or the answer yes or no (in any case).
  static bool lineIsAKey(std::string_view line);

 private:
  // The next script line; false at the end of the input.  `wait` names what
  // the caller waits for, for the ready marker.
  bool nextLine(std::string& line, std::string_view wait);

  std::istream& in_;
  // A line looked at by nextInputIsAKey and not yet read.
  std::string heldLine_;
  bool holding_ = false;
  std::ostream* out_;
  int rows_;
  int bells_ = 0;
  std::string readyMarker_;
};

}  // namespace velor
