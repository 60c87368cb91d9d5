// Fixed-width, blank-padded text fields and 1-based column helpers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace velor {

// A blank-padded text field of N characters (names: 10, file names: 30).
template <size_t N>
struct Field {
  std::array<char, N> c;
  Field() { c.fill(' '); }
  Field(std::string_view s) { assign(s); }
  void assign(std::string_view s) {
    c.fill(' ');
    std::copy_n(s.begin(), std::min(s.size(), N), c.begin());
  }
  void clear() { c.fill(' '); }
  // Significant length: trailing blanks trimmed.
  int len() const {
    int n = static_cast<int>(N);
    while (n > 0 && c[n - 1] == ' ') --n;
    return n;
  }
  std::string_view view() const { return std::string_view(c.data(), N); }
  std::string_view trimmed() const { return std::string_view(c.data(), len()); }
  std::string str() const { return std::string(trimmed()); }
  bool blank() const { return len() == 0; }
  char& operator[](size_t i) { return c[i]; }
  char operator[](size_t i) const { return c[i]; }
  bool operator==(const Field& o) const { return c == o.c; }
};

using Name = Field<10>;
using FileName = Field<30>;

// A line of text addressed by 1-based columns 1..N; column 0 is unused.
template <int N>
struct Line {
  std::array<char, N + 2> c;
  Line() { c.fill(' '); }
  void clear() { c.fill(' '); }
  char& operator()(int col) { return c[col]; }
  char operator()(int col) const { return c[col]; }
  // Columns from..to (1-based, inclusive), clipped to the line.
  std::string_view cols(int from, int to) const {
    from = std::max(from, 1);
    to = std::min(to, N);
    if (to < from) return {};
    return std::string_view(c.data() + from, to - from + 1);
  }
  std::string_view all() const { return cols(1, N); }
  void set(std::string_view s) {
    clear();
    std::copy_n(s.data(), std::min(s.size(), static_cast<size_t>(N)), c.data() + 1);
  }
  // Last non-blank column, 0 for a blank line.
  int lastNonBlank(int upTo = N) const {
    int n = std::min(upTo, N);
    while (n > 0 && c[n] == ' ') --n;
    return n;
  }
  static constexpr int width = N;
};

// The marker character: byte 220 of code page 437 (lower half block).
constexpr char kMarker = static_cast<char>(220);
// Its UTF-8 form (U+2584), as the help shows it and as an editor writes it
// into a command file.  (Typed lines reach the reader in the code page.)
constexpr std::string_view kMarkerUtf8 = "\xE2\x96\x84";

// Lower-cases the letters A..Z among the first n characters.
inline void lowerCase(char* text, int n) {
  for (int i = 0; i < n; ++i)
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<char>(text[i] - 'A' + 'a');
}
inline std::string lowered(std::string_view s) {
  std::string r(s);
  lowerCase(r.data(), static_cast<int>(r.size()));
  return r;
}
inline std::string_view trimRight(std::string_view s) {
  size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

}  // namespace velor
