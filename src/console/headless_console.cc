#include "console/headless_console.h"

#include <atomic>
#include <cstring>
#include <istream>
#include <ostream>

namespace velor {

HeadlessConsole::HeadlessConsole(std::istream& in, std::ostream* out, int rows)
    : in_(in), out_(out), rows_(rows) {
  // Nothing to repaint: the grid in memory is the screen.
  tracksChanges_ = false;
}

namespace {
// The storage of the last console that went, kept for the next one.
std::atomic<void*> spareStorage{nullptr};
}  // namespace

void* HeadlessConsole::operator new(size_t bytes) {
  if (bytes == sizeof(HeadlessConsole))
    if (void* p = spareStorage.exchange(nullptr)) return p;
  return ::operator new(bytes);
}

void HeadlessConsole::operator delete(void* p, size_t bytes) {
  if (!p) return;
  // Only a console of this very class leaves storage of the size reused.
  if (bytes != sizeof(HeadlessConsole)) return ::operator delete(p);
  if (void* old = spareStorage.exchange(p)) ::operator delete(old);
}

Key HeadlessConsole::keyFromLine(std::string_view line) {
  struct Named {
    std::string_view name;
    uint8_t scan;
    char ch;
  };
  static constexpr Named kNamed[] = {
      {"<Esc>", scan::kEsc, 27},     {"<Up>", scan::kUp, 0},       {"<Down>", scan::kDown, 0},
      {"<Left>", scan::kLeft, 0},    {"<Right>", scan::kRight, 0}, {"<Home>", scan::kHome, 0},
      {"<End>", scan::kEnd, 0},      {"<PgUp>", scan::kPgUp, 0},   {"<PgDn>", scan::kPgDn, 0},
      {"<Enter>", scan::kEnter, 13}, {"<Tab>", scan::kTab, 9},     {"<Ins>", scan::kIns, 0},
      {"<Del>", scan::kDel, 0},      {"<Backspace>", scan::kBackspace, 8}};
  if (line.empty()) return Key{scan::kEnter, 13};
  for (const auto& n : kNamed)
    if (line == n.name) return Key{n.scan, n.ch};
  char c = line[0];
  return Key{scan::forChar(c), c};
}

static bool nextLine(std::istream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::optional<Key> HeadlessConsole::readKey() {
  std::string line;
  if (!nextLine(in_, line)) return std::nullopt;
  return keyFromLine(line);
}

std::optional<std::string> HeadlessConsole::readLine(int maxLen) {
  std::string line;
  if (!nextLine(in_, line)) return std::nullopt;
  line = utf8ToCp437(line);
  if (maxLen >= 0 && static_cast<int>(line.size()) > maxLen) line.resize(maxLen);
  // Tabs and other control characters would garble the fixed columns.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  write(line);
  return line;
}

namespace {
// The byte loops of the transcript only measure text: coverage-guided
// fuzzing learns nothing from them and would pay for every byte.
#if defined(__clang__)
#define VELOR_UNTRACED __attribute__((no_sanitize("coverage"), noinline))
#else
#define VELOR_UNTRACED
#endif

// Length of the line without its trailing blanks.
VELOR_UNTRACED size_t withoutTrailingBlanks(const char* text, size_t n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// Length of the run of printable ASCII bytes the text starts with.
VELOR_UNTRACED size_t plainRun(const char* text, size_t n) {
  size_t k = 0;
  while (k < n && static_cast<unsigned char>(text[k]) >= 32 && static_cast<unsigned char>(text[k]) < 127) ++k;
  return k;
}
}  // namespace

void HeadlessConsole::transcript(std::string_view line) {
  if (!out_) return;
  // Printable ASCII as it is, every other byte as the UTF-8 of its
  // code-page-437 glyph (at most three bytes), gathered into one block so
  // that a line goes into the stream at once.
  char block[256];
  size_t used = 0;
  auto put = [&](const char* bytes, size_t n) {
    if (used + n > sizeof block) {
      out_->write(block, static_cast<std::streamsize>(used));
      used = 0;
      if (n > sizeof block) {
        out_->write(bytes, static_cast<std::streamsize>(n));
        return;
      }
    }
    std::memcpy(block + used, bytes, n);
    used += n;
  };
  const char* text = line.data();
  size_t left = withoutTrailingBlanks(text, line.size());
  while (left > 0) {
    const size_t run = plainRun(text, left);
    put(text, run);
    if (run == left) break;
    const std::string_view glyph = cp437Glyph(static_cast<uint8_t>(text[run]));
    put(glyph.data(), glyph.size());
    text += run + 1;
    left -= run + 1;
  }
  put("\n", 1);
  out_->write(block, static_cast<std::streamsize>(used));
}

void HeadlessConsole::flush() {
  if (out_) out_->flush();
}

}  // namespace velor
