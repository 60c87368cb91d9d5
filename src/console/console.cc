#include "console/console.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velor {

namespace scan {
// The code is the first code of a keyboard row plus the character's index in that row. 'D' is
// folded to 'd', found at index 2 of the third row, and gives 30 + 2 = 32. Shifted symbols such as
// '!' are in no row and give 0.
uint8_t forChar(char c) {
  // US keyboard layout, by key position.
  static constexpr std::string_view kRows[] = {
      "1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static constexpr uint8_t kFirst[] = {2, 16, 30, 43};
  char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower == ' ') return kSpace;
  if (lower == '\r' || lower == '\n') return kEnter;
  if (lower == 27) return kEsc;
  if (lower == 8 || lower == 127) return kBackspace;
  if (lower == '\t') return kTab;
  for (int r = 0; r < 4; ++r) {
    auto p = kRows[r].find(lower);
    if (p != std::string_view::npos) return static_cast<uint8_t>(kFirst[r] + p);
  }
  return 0;
}
}  // namespace scan

namespace {
// The cell loops store bytes and decide nothing: coverage-guided fuzzing
// learns nothing from instrumenting them and would pay for every cell.  They
// stay out of line: inlined into a caller, a loop is instrumented as part of
// that caller after all.
#if defined(__clang__)
#define VELOR_NO_COVERAGE __attribute__((no_sanitize("coverage"), noinline))
#else
#define VELOR_NO_COVERAGE
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VELOR_CHECKED_BY_RUNS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELOR_CHECKED_BY_RUNS 1
#endif
#endif

#ifdef VELOR_CHECKED_BY_RUNS
// Under the address sanitizer the loops touch only their own stack buffers
// cell by cell and move whole runs in and out with memcpy, whose range the
// sanitizer still checks, once per call instead of once per cell.
__attribute__((no_sanitize("address", "undefined"), noinline)) VELOR_NO_COVERAGE void widenCells(
    uint32_t* words, const unsigned char* bytes, int count, uint32_t colours) {
  for (int i = 0; i < count; ++i) words[i] = colours | bytes[i];
}

VELOR_NO_COVERAGE void storeCells(Cell* out, const unsigned char* src, int count, uint32_t colours) {
  unsigned char bytes[kScreenCols];
  uint32_t words[kScreenCols];
  while (count > 0) {
    const int n = std::min(count, kScreenCols);
    std::memcpy(bytes, src, static_cast<size_t>(n));
    widenCells(words, bytes, n, colours);
    std::memcpy(static_cast<void*>(out), words, static_cast<size_t>(n) * sizeof(Cell));
    out += n;
    src += n;
    count -= n;
  }
}

// One cell, then copies of what is filled so far.
VELOR_NO_COVERAGE void fillCells(Cell* out, int count, Cell value) {
  if (count <= 0) return;
  out[0] = value;
  for (int done = 1; done < count;) {
    const int n = std::min(done, count - done);
    std::memcpy(static_cast<void*>(out + done), out, static_cast<size_t>(n) * sizeof(Cell));
    done += n;
  }
}
#else
VELOR_NO_COVERAGE void storeCells(Cell* out, const unsigned char* src, int count, uint32_t colours) {
  for (int i = 0; i < count; ++i) {
    uint32_t word = colours | src[i];
    std::memcpy(static_cast<void*>(&out[i]), &word, sizeof word);
  }
}

VELOR_NO_COVERAGE void fillCells(Cell* out, int count, Cell value) {
  for (int i = 0; i < count; ++i) out[i] = value;
}
#endif
}  // namespace

namespace {
// Through a copy, in two runs: the sanitizer's memmove copies byte by byte,
// and its memcpy checks each run once, so row by row would check every row.
VELOR_NO_COVERAGE void moveRows(Cell* first, uint32_t* tags, int rows) {
  static_assert(sizeof(std::array<Cell, kScreenCols>) == kScreenCols * sizeof(Cell));
  // Raw bytes (cells would each be set to a blank first), and not on the
  // stack, where the address sanitizer would mark and clear them per call.
  alignas(Cell) thread_local unsigned char moved[sizeof(Cell) * kScreenCols * (kMaxScreenRows - 1)];
  const size_t bytes = std::min(static_cast<size_t>(rows) * kScreenCols * sizeof(Cell), sizeof moved);
  std::memcpy(moved, first + kScreenCols, bytes);
  // Kept two copies: the optimiser would otherwise make them one memmove.
  asm volatile("" : : "r"(moved) : "memory");
  std::memcpy(static_cast<void*>(first), moved, bytes);
  for (int r = 0; r < rows; ++r) tags[r] = tags[r + 1];
}
}  // namespace

Console::Console() { fillCells(cells_[0].data(), kScreenCols * kMaxScreenRows, Cell{}); }

// The near edges must be stored first, because the far edges are clamped against them; a top of 10
// with a bottom of 3 gives rows 10..10, so the window keeps at least one cell. The position is
// reset too, so setPosition has to come after this call.
void Console::setWindow(int top, int left, int bottom, int right) {
  winTop_ = std::clamp(top, 1, kMaxScreenRows);
  winBottom_ = std::clamp(bottom, winTop_, kMaxScreenRows);
  winLeft_ = std::clamp(left, 1, kScreenCols);
  winRight_ = std::clamp(right, winLeft_, kScreenCols);
  curRow_ = curCol_ = 1;
}

void Console::setPosition(int row, int col) {
  curRow_ = row;
  curCol_ = col;
}

void Console::write(std::string_view text) {
  settle();
  storeText(text);
}

// Clipping and storing only; the redraw of a whole command window comes
// through here row by row, so coverage-guided fuzzing is not made to pay
// for it cell by cell either.
VELOR_NO_COVERAGE void Console::storeText(std::string_view text) {
  int row = winTop_ + curRow_ - 1;
  int firstCol = winLeft_ + curCol_ - 1;
  int n = static_cast<int>(text.size());
  curCol_ += n;
  if (row < winTop_ || row > winBottom_) return;
  // Clip the text to the window once; the loop then only stores cells.
  int from = std::max(firstCol, winLeft_);
  int to = std::min(firstCol + n - 1, winRight_);
  if (to < from) return;
  // Colours in locals: stores through the byte-sized cells could otherwise
  // alias them and force a reload per cell.
  static_assert(std::endian::native == std::endian::little, "cell words are laid out little-endian");
  const uint32_t colours = (static_cast<uint32_t>(fg_) << 8) | (static_cast<uint32_t>(bg_) << 16);
  Cell* out = cells_[row - 1].data() + (from - 1);
  const unsigned char* src = reinterpret_cast<const unsigned char*>(text.data()) + (from - firstCol);
  storeCells(out, src, to - from + 1, colours);
  rowTags_[row - 1] = 0;
  if (tracksChanges_)
    for (int col = from; col <= to; ++col) touched(row, col);
}

void Console::clearWindow() {
  settle();
  const Cell blank{' ', fg_, bg_};
  if (winLeft_ == 1 && winRight_ == kScreenCols) {
    // Rows of the full width lie one after another: one run of cells.
    fillCells(cells_[winTop_ - 1].data(), (winBottom_ - winTop_ + 1) * kScreenCols, blank);
  } else {
    for (int r = winTop_; r <= winBottom_; ++r)
      fillCells(cells_[r - 1].data() + (winLeft_ - 1), winRight_ - winLeft_ + 1, blank);
  }
  for (int r = winTop_; r <= winBottom_; ++r) rowTags_[r - 1] = 0;
  if (tracksChanges_)
    for (int r = winTop_; r <= winBottom_; ++r)
      for (int c = winLeft_; c <= winRight_; ++c) touched(r, c);
  curRow_ = curCol_ = 1;
}

void Console::clearScreen() {
  settle();
  fillCells(cells_[0].data(), kScreenCols * kMaxScreenRows, Cell{' ', fg_, bg_});
  rowTags_.fill(0);
  if (tracksChanges_)
    for (int r = 1; r <= kMaxScreenRows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) touched(r, c);
  curRow_ = curCol_ = 1;
}

bool Console::moveRowsUp(int top, int bottom) {
  if (tracksChanges_) return false;
  top = std::max(top, 1);
  bottom = std::min(bottom, kMaxScreenRows);
  if (bottom <= top) return true;
  // No settle first: the caller is the drawer that owes the grid its update,
  // and its owed rows are drawn later from its copy wherever they stand.
  // The grid is one run of cells (rows back to back).
  moveRows(cells_[0].data() + (top - 1) * kScreenCols, rowTags_.data() + (top - 1), bottom - top);
  rowTags_[bottom - 1] = 0;
  return true;
}

VELOR_NO_COVERAGE uint64_t Console::rowsTagged(int first, int last, uint32_t tag) const {
  uint64_t bits = 0;
  first = std::max(first, 1);
  last = std::min({last, kMaxScreenRows, first + 63});
  for (int r = first; r <= last; ++r)
    if (rowTags_[r - 1] == tag) bits |= uint64_t{1} << (r - first);
  return bits;
}

std::string Console::rowText(int row) const {
  settle();
  std::string s(kScreenCols, ' ');
  if (row < 1 || row > kMaxScreenRows) return s;
  for (int c = 0; c < kScreenCols; ++c) s[c] = static_cast<char>(cells_[row - 1][c].ch);
  return s;
}

namespace {
// Unicode code points of CP437 bytes 0..31 (graphic forms) and 127..255.
constexpr char16_t kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
// Entry 0 is byte 127, which is why codePoint subtracts 127 from its index.
constexpr char16_t kHigh[129] = {
    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB,
    0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6,
    0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
    0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
    0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E,
    0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

char16_t codePoint(uint8_t b) {
  if (b < 32) return kLow[b];
  if (b < 127) return b;
  return kHigh[b - 127];
}

// Three bytes are enough because the table entries are all 16-bit values. For example 0x2588
// becomes E2 96 88.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

struct GlyphTable {
  std::array<std::string, 256> utf8;
  GlyphTable() {
    for (int b = 0; b < 256; ++b) appendUtf8(utf8[b], codePoint(static_cast<uint8_t>(b)));
  }
};
// The table is built on the first call and not changed later, so the views that cp437Glyph returns
// stay valid.
const GlyphTable& glyphs() {
  static const GlyphTable table;
  return table;
}
}  // namespace

std::string_view cp437Glyph(uint8_t byte) { return glyphs().utf8[byte]; }

std::string cp437ToUtf8(std::string_view text) {
  const GlyphTable& table = glyphs();
  std::string out;
  out.reserve(text.size());
  // Printable ASCII goes over in runs; control characters other than the
  // graphic forms used on screen stay as they are in files (tab, bell); only
  // 1..31 drawn as glyphs on screen.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b >= 32 && b < 127) continue;
    out.append(text.data() + run, i - run);
    out += table.utf8[b];
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
  return out;
}

// ASCII bytes pass through, control characters included. Longer sequences are decoded and looked
// up: C3 A9 gives 0xE9, which is entry 3 of kHigh and so byte 130.
std::string utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t cp = 0;
    int extra = 0;
    if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      extra = 3;
    } else {
      out += '?';
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
    }
    // Only the lead byte is consumed, so decoding can pick up again at the next byte. A sequence
    // cut off after E2 96 therefore yields two question marks.
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += extra + 1;
    char found = '?';
    // The search covers bytes 127..255 only, so the graphic forms of bytes 1..31, such as the
    // arrows, come out as '?'.
    for (int c = 127; c < 256; ++c)
      if (codePoint(static_cast<uint8_t>(c)) == cp) {
        found = static_cast<char>(c);
        break;
      }
    out += found;
  }
  return out;
}

}  // namespace velor
