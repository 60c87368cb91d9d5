#include "console/headless_console.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "core/text.h"

namespace velor {

HeadlessConsole::HeadlessConsole(std::istream& in, std::ostream* out, int rows)
    : in_(in), out_(out), rows_(rows) {
  // Nothing to repaint: the grid in memory is the screen.
  tracksChanges_ = false;
}

namespace {
struct NamedKey {
  std::string_view name;
  uint8_t scan;
  char ch;
};
constexpr NamedKey kNamedKeys[] = {
    {"<Esc>", scan::kEsc, 27},     {"<Up>", scan::kUp, 0},       {"<Down>", scan::kDown, 0},
    {"<Left>", scan::kLeft, 0},    {"<Right>", scan::kRight, 0}, {"<Home>", scan::kHome, 0},
    {"<End>", scan::kEnd, 0},      {"<PgUp>", scan::kPgUp, 0},   {"<PgDn>", scan::kPgDn, 0},
    {"<Enter>", scan::kEnter, 13}, {"<Tab>", scan::kTab, 9},     {"<Ins>", scan::kIns, 0},
    {"<Del>", scan::kDel, 0},      {"<Backspace>", scan::kBackspace, 8}};
}  // namespace

Key HeadlessConsole::keyFromLine(std::string_view line) {
  if (line.empty()) return Key{scan::kEnter, 13};
  for (const auto& n : kNamedKeys)
    if (line == n.name) return Key{n.scan, n.ch};
  char c = line[0];
  return Key{scan::forChar(c), c};
}

bool HeadlessConsole::lineIsAKey(std::string_view line) {
  if (line.size() <= 1) return true;
  for (const auto& n : kNamedKeys)
    if (line == n.name) return true;
  const std::string word = lowered(line);
  return word == "yes" || word == "no";
}

bool HeadlessConsole::nextLine(std::string& line, std::string_view wait) {
  if (holding_) {
    holding_ = false;
    line = std::move(heldLine_);
    return true;
  }
  if (!readyMarker_.empty() && out_) {
    *out_ << readyMarker_ << ' ' << wait << '\n';
    out_->flush();
  }
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool HeadlessConsole::nextInputIsAKey() {
  if (!holding_) {
    // The end of the input reads as no key at all, which callers take as
    // they take it from readKey.
    // A wait that also takes a command line says so: a program driving the
    // run may send it the next command where it would hold back at a key.
    if (!nextLine(heldLine_, "key-or-line")) return true;
    holding_ = true;
  }
  return lineIsAKey(heldLine_);
}

std::optional<Key> HeadlessConsole::readKey() {
  std::string line;
  if (!nextLine(line, "key")) return std::nullopt;
  return keyFromLine(line);
}

std::optional<std::string> HeadlessConsole::readLine(int maxLen) {
  std::string line;
  if (!nextLine(line, "line")) return std::nullopt;
  line = utf8ToCp437(line);
  if (maxLen >= 0 && static_cast<int>(line.size()) > maxLen) line.resize(maxLen);
  // Tabs and other control characters would garble the fixed columns.
  for (char& c : line)
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  write(line);
  return line;
}

void HeadlessConsole::unreadLine(std::string_view line) {
  // A line looked at and not yet read stays the one after it.
  if (holding_) return;
  heldLine_.assign(line);
  holding_ = true;
}

namespace {
// The byte loops of the transcript only measure and copy text: coverage-guided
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

// The UTF-8 of every code-page-437 byte, at most three bytes each.
struct Utf8Glyphs {
  uint8_t length[256];
  char bytes[256][3];
};
const Utf8Glyphs& utf8Glyphs() {
  static const Utf8Glyphs table = [] {
    Utf8Glyphs t{};
    for (int b = 0; b < 256; ++b) {
      const std::string_view glyph = cp437Glyph(static_cast<uint8_t>(b));
      t.length[b] = static_cast<uint8_t>(glyph.size());
      std::memcpy(t.bytes[b], glyph.data(), glyph.size());
    }
    return t;
  }();
  return table;
}

// Encodes text into out while there is room for a whole glyph: printable
// ASCII as it is, every other byte as its glyph.  Returns how many bytes of
// the text it took; `written` is what it wrote.
VELOR_UNTRACED size_t encodeUtf8(const char* text, size_t n, char* out, size_t room, const Utf8Glyphs& glyphs,
                                 size_t& written) {
  size_t i = 0, w = 0;
  for (; i < n && w + 3 <= room; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 32 && b < 127) {
      out[w++] = static_cast<char>(b);
    } else {
      for (int k = 0; k < glyphs.length[b]; ++k) out[w++] = glyphs.bytes[b][k];
    }
  }
  written = w;
  return i;
}
}  // namespace

void HeadlessConsole::transcript(std::string_view line) {
  if (!out_) return;
  // Gathered into one block, so that a line goes into the stream at once.
  const Utf8Glyphs& glyphs = utf8Glyphs();
  char block[256];
  const char* text = line.data();
  size_t left = withoutTrailingBlanks(text, line.size());
  for (;;) {
    size_t used = 0;
    const size_t took = encodeUtf8(text, left, block, sizeof block - 1, glyphs, used);
    text += took;
    left -= took;
    if (left == 0) {
      block[used++] = '\n';
      out_->write(block, static_cast<std::streamsize>(used));
      return;
    }
    out_->write(block, static_cast<std::streamsize>(used));
  }
}

void HeadlessConsole::flush() {
  if (out_) out_->flush();
}

}  // namespace velor
