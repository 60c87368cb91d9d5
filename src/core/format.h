// Fortran-style formatted output and input: one engine for every report line
// and every token conversion, driven by edit-descriptor text such as
// "(1X,I3,2X,5E14.7)", including layouts assembled at run time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velor::fmt {

// One item of an output list: an integer, a real or a text.
struct Arg {
  enum class Kind : uint8_t { Int, Real, Text };
  Kind kind;
  int64_t i = 0;
  double r = 0.0;
  std::string_view s;

  Arg(int v) : kind(Kind::Int), i(v) {}
  Arg(long v) : kind(Kind::Int), i(v) {}
  Arg(long long v) : kind(Kind::Int), i(v) {}
  Arg(unsigned v) : kind(Kind::Int), i(v) {}
  // Sizes and counts (size_t) are written as integers.
  Arg(unsigned long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  Arg(unsigned long long v) : kind(Kind::Int), i(static_cast<int64_t>(v)) {}
  Arg(short v) : kind(Kind::Int), i(v) {}
  Arg(float v) : kind(Kind::Real), r(v), isFloat(true) {}
  Arg(double v) : kind(Kind::Real), r(v) {}
  Arg(std::string_view v) : kind(Kind::Text), s(v) {}
  Arg(const char* v) : kind(Kind::Text), s(v) {}
  Arg(const std::string& v) : kind(Kind::Text), s(v) {}
  // A 32-bit float is written as the single-precision value it holds (and Z
  // shows its 32-bit pattern).
  bool isFloat = false;
};

// The records that formatting the items with the layout yields, held in a
// buffer that a later set reuses once this one is gone (report loops then
// format without allocating).  Each record is without a line terminator;
// a layout that cannot be parsed yields one record "*** bad format: ...".
class RecordSet {
 public:
  RecordSet(std::string_view layout, std::span<const Arg> args);
  ~RecordSet();
  RecordSet(const RecordSet&) = delete;
  RecordSet& operator=(const RecordSet&) = delete;
  size_t size() const { return b_->ends.size(); }
  std::string_view operator[](size_t k) const;
  // All records back to back.
  std::string_view text() const { return b_->text; }

  class Iterator {
   public:
    Iterator(const RecordSet& set, size_t k) : set_(&set), k_(k) {}
    std::string_view operator*() const { return (*set_)[k_]; }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return k_ != o.k_; }

   private:
    const RecordSet* set_;
    size_t k_;
  };
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, size()); }

  // The text of every record and where each ends in it.
  struct Buffer {
    std::string text;
    std::vector<size_t> ends;
  };

 private:
  std::unique_ptr<Buffer> b_;
};

// Formats the items with the layout; each element of the result is one
// record (output line) without a line terminator.  A layout that cannot be
// parsed yields one record holding "*** bad format: <layout>".
std::vector<std::string> formatRecords(std::string_view layout, std::span<const Arg> args);

// The same, joined into one string with '\n' between records.
std::string format(std::string_view layout, std::span<const Arg> args);

template <class... A>
std::string format(std::string_view layout, const A&... a) {
  const Arg list[] = {Arg(a)..., Arg(0)};
  return format(layout, std::span<const Arg>(list, sizeof...(A)));
}
template <class... A>
std::vector<std::string> records(std::string_view layout, const A&... a) {
  const Arg list[] = {Arg(a)..., Arg(0)};
  return formatRecords(layout, std::span<const Arg>(list, sizeof...(A)));
}

// Formatted integer input with an Iw edit descriptor over the whole field:
// blanks are ignored, an optional sign, decimal digits, or the radix form
// r#digits (radix 2..36).  Nothing on a field that does not convert.
std::optional<int64_t> readInteger(std::string_view field);

// Formatted real input with an Fw.0 edit descriptor over the whole field:
// blanks ignored, sign, digits with an optional point, an optional exponent
// (E or e followed by a signed integer, or a bare signed integer after the
// mantissa).  Nothing on a field that does not convert.
std::optional<double> readReal(std::string_view field);

}  // namespace velor::fmt
