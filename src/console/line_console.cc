#include "console/line_console.h"

#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <istream>
#include <ostream>

#include "console/headless_console.h"
#include "console/key_decoder.h"
#include "console/terminal_console.h"

namespace velor {

namespace {
struct sigaction gSavedInterrupt;
struct sigaction gSavedContinue;
volatile std::sig_atomic_t gInterrupted = 0;

// Ctrl-C: the read in progress returns (no restart) and sees the flag.
void onInterrupt(int) { gInterrupted = 1; }

// What the console waits for, as it was last written (the prompt of a line,
// or the menu line a key is read for): after Ctrl-Z and fg the shell's lines
// stand below it, so it is written again.  Kept where a signal handler can
// reach it without allocating.
char gWaitingFor[4 * kScreenCols + 2];  // a row in UTF-8, and a newline
volatile std::sig_atomic_t gWaitingForLen = 0;

void onContinue(int) {
  const int saved = errno;
  const auto len = static_cast<size_t>(gWaitingForLen);
  if (len > 0) {
    ssize_t n = ::write(STDOUT_FILENO, gWaitingFor, len);
    (void)n;
  }
  errno = saved;
}

void setWaitingFor(const std::string& text) {
  gWaitingForLen = 0;
  const size_t len = std::min(text.size(), sizeof gWaitingFor);
  std::memcpy(gWaitingFor, text.data(), len);
  gWaitingForLen = static_cast<std::sig_atomic_t>(len);
}

std::string trimmedRight(std::string s) {
  size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return s;
}
}  // namespace

LineConsole::LineConsole(std::istream& in, std::ostream& out, int rows, bool catchInterrupt)
    : in_(in), out_(out), rows_(std::clamp(rows, 3, kMaxScreenRows)), catchInterrupt_(catchInterrupt) {
  // The grid in memory is the screen; changes are found by comparing rows.
  tracksChanges_ = false;
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  if (catchInterrupt_) {
    gInterrupted = 0;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = onInterrupt;
    sa.sa_flags = 0;
    sigaction(SIGINT, &sa, &gSavedInterrupt);
    struct sigaction cont {};
    sigemptyset(&cont.sa_mask);
    cont.sa_handler = onContinue;
    cont.sa_flags = SA_RESTART;  // the read goes on after the prompt is shown again
    sigaction(SIGCONT, &cont, &gSavedContinue);
  }
}

bool LineConsole::stopRequested() const { return stopped_; }

LineConsole::~LineConsole() {
  out_.flush();
  if (catchInterrupt_) {
    gWaitingForLen = 0;
    sigaction(SIGCONT, &gSavedContinue, nullptr);
    sigaction(SIGINT, &gSavedInterrupt, nullptr);
  }
}

void LineConsole::waitingFor(std::string_view text, bool ownLine) {
  if (!catchInterrupt_) return;
  std::string shown = outward(text.substr(0, kScreenCols));
  shown += ownLine ? "\n" : "";
  setWaitingFor(shown);
}

std::string LineConsole::outward(std::string_view cp437) const {
  if (utf8_) return cp437ToUtf8(cp437);
  std::string s;
  for (char c : cp437) s += asciiFallback(static_cast<uint8_t>(c));
  return s;
}

void LineConsole::emit(std::string_view text, bool newline) {
  out_ << outward(text);
  if (newline) out_ << '\n';
  lastWritten_ = trimmedRight(std::string(text));
  sinceWait_.insert(lastWritten_);
  known_.insert(lastWritten_);
}

std::string LineConsole::shownRow(int r) const {
  std::string s = rowText(r);
  if (r >= 2) {
    // Highlighted text (the selected title) is marked where it begins.
    for (int c = 1; c <= kScreenCols; ++c) {
      const bool bright = (cell(r, c).fg & 8) != 0;
      const bool before = c > 1 && (cell(r, c - 1).fg & 8) != 0;
      if (bright && !before && s[c - 1] == ' ') s[c - 1] = '>';
    }
  }
  return trimmedRight(s);
}

bool LineConsole::showChanges(int promptRow) {
  bool rowOne = false;
  std::set<std::string> now;
  // The window and the boxes first, the menu row last: it says what the
  // wait is for.
  for (int k = 0; k < rows_; ++k) {
    const int r = k + 1 < rows_ ? k + 2 : 1;
    std::string t = shownRow(r);
    if (t.empty()) continue;
    now.insert(t);
    if (r == promptRow || known_.count(t)) continue;
    emit(t);
    if (r == 1) rowOne = true;
  }
  // What is on the screen now is what the user has seen; a row that goes
  // and comes back later is written again.
  known_ = std::move(now);
  known_.insert(lastWritten_);
  return rowOne;
}

Key LineConsole::keyOfLine(std::string_view line) {
  if (!line.empty() && line[0] == 27) {
    std::u32string rest;
    for (char c : line.substr(1)) rest += static_cast<char32_t>(static_cast<unsigned char>(c));
    if (rest.empty()) return keyFromCharacter(27);
    const int n = escapeSequenceLength(rest);
    if (n < 0) return keyFromCharacter(27);
    return keyFromEscapeSequence(rest.substr(0, static_cast<size_t>(std::max(n, 0))));
  }
  return HeadlessConsole::keyFromLine(line);
}

void LineConsole::showForKey() {
  const bool rowOne = showChanges(0);
  // The menu line the key is for, unless it has just been written.
  const std::string menu = shownRow(1);
  if (!rowOne && !menu.empty() && !sinceWait_.count(menu)) emit(menu);
  waitingFor(menu.empty() ? lastWritten_ : menu, true);
  sinceWait_.clear();
  out_.flush();
}

bool LineConsole::typedLine(std::string& line, bool& interrupted) {
  interrupted = false;
  if (holding_) {
    holding_ = false;
    line = std::move(held_);
    return true;
  }
  if (stopped_) return false;
  // A Ctrl-C that came while a command ran counts at this read.
  const bool got = !(catchInterrupt_ && gInterrupted) && static_cast<bool>(std::getline(in_, line));
  if (!got && catchInterrupt_ && gInterrupted) {
    gInterrupted = 0;
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (interruptEnds || now - lastInterrupt_ < 2.0) {
      stopped_ = true;
      return false;
    }
    lastInterrupt_ = now;
    // The read gave up for the signal: the terminal can be read on.
    in_.clear();
    std::clearerr(stdin);
    out_ << '\n';
    interrupted = true;
    return false;
  }
  if (!got) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool LineConsole::nextInputIsAKey() {
  if (!holding_) {
    showForKey();
    std::string line;
    bool interrupted = false;
    const bool got = typedLine(line, interrupted);
    waitingFor("", false);
    if (!got && !interrupted) return true;  // the end reads as no key, as readKey tells
    held_ = interrupted ? std::string("<Esc>") : line;
    holding_ = true;
  }
  return HeadlessConsole::lineIsAKey(held_);
}

void LineConsole::unreadLine(std::string_view line) { lineForPrompt_ = std::string(line); }

std::optional<Key> LineConsole::readKey() {
  if (!holding_) showForKey();
  const std::string menu = shownRow(1);
  for (;;) {
    std::string line;
    bool interrupted = false;
    const bool got = typedLine(line, interrupted);
    waitingFor("", false);
    // Ctrl-C leaves a menu as Esc does.
    if (interrupted) return Key{scan::kEsc, 27};
    if (!got) return std::nullopt;
    Key k = keyOfLine(utf8ToCp437(line));
    // An unknown key sequence means nothing: the key is asked for again.
    if (k.scan == 0 && k.ch == 0) {
      waitingFor(menu.empty() ? lastWritten_ : menu, true);
      continue;
    }
    return k;
  }
}

std::optional<std::string> LineConsole::readLine(int maxLen) {
  if (lineForPrompt_) {
    // A line given back is the line read; it is on the terminal already.
    std::string line = lineForPrompt_->substr(0, static_cast<size_t>(std::max(maxLen, 0)));
    lineForPrompt_.reset();
    write(line);
    echo_ = trimmedRight("<> " + line);
    return line;
  }
  const int row = winTop_ + curRow_ - 1;
  const int col = winLeft_ + curCol_ - 1;
  showChanges(row);
  std::string prompt = row >= 1 && row <= kMaxScreenRows ? rowText(row).substr(0, static_cast<size_t>(std::max(col - 1, 0))) : "";
  const std::string shownPrompt = trimmedRight(prompt);
  const std::string promptText = shownPrompt + (prompt.size() > shownPrompt.size() ? " " : "");
  // The prompt stays on the line the user types on (unless it was just
  // written as a line of its own, or the line was typed already).
  if (!holding_ && !shownPrompt.empty() && shownPrompt != lastWritten_) out_ << outward(promptText);
  sinceWait_.clear();
  std::string line;
  for (;;) {
    if (!shownPrompt.empty())
      waitingFor(promptText, false);
    else
      waitingFor(lastWritten_, true);
    out_.flush();
    bool interrupted = false;
    const bool got = typedLine(line, interrupted);
    waitingFor("", false);
    if (got) break;
    if (!interrupted) {
      out_ << '\n';
      return std::nullopt;
    }
    // Ctrl-C cleared the line: say how to end, and ask again.
    emit(" " + std::string(answerLine ? kAnswerInterruptHint : kInterruptHint));
    out_ << outward(promptText);
  }
  line = utf8ToCp437(line);
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  maxLen = std::max(maxLen, 0);
  if (static_cast<int>(line.size()) > maxLen) {
    // The terminal could not stop the typing at the limit: say so.
    line.resize(static_cast<size_t>(maxLen));
    bell();
    emit(" The line is longer than " + std::to_string(maxLen) + " columns; columns " +
         std::to_string(maxLen + 1) + " on are ignored.");
  }
  write(line);
  // The reader logs the line with its prompt: that is already on the screen.
  echo_ = trimmedRight(shownPrompt + " " + line);
  known_.insert(trimmedRight(rowText(row)));
  lastWritten_ = echo_;
  return line;
}

void LineConsole::bell() { out_ << '\a'; }

void LineConsole::transcript(std::string_view line) {
  std::string t = trimmedRight(std::string(line));
  if (!echo_.empty() && t == echo_) {
    echo_.clear();
    known_.insert(t);
    return;
  }
  echo_.clear();
  if (t.empty()) {
    out_ << '\n';
    lastWritten_.clear();
    return;
  }
  emit(t);
}

void LineConsole::flush() { out_.flush(); }

}  // namespace velor
