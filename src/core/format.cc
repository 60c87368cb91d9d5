// The format engine.  A layout is compiled once into a flat list of
// operations (groups become Open/Close pairs) and kept in a small cache keyed
// by the layout text, so the report loops that format the same layout for
// every row pay the parse only once.  Running a compiled layout walks the
// operations with a stack of group counters, consuming the items in order.
#include "core/format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace velor::fmt {
namespace {

// ---------------------------------------------------------------------------
// Compiled layouts

enum class Code : uint8_t {
  Text,         // literal text, quoted or Hollerith
  Skip,         // nX: n blanks
  Slash,        // end the record, start a new one
  Colon,        // stop here when no items remain
  Scale,        // kP
  Tab,          // Tc: to column c
  TabLeft,      // TLn
  TabRight,     // TRn
  SignPlus,     // SP
  SignDefault,  // S, SS
  // data descriptors, each consumes one item per repetition
  Int,
  Fixed,
  Expo,
  DExpo,
  General,
  Alpha,
  Hex,
  Logical,
  Open,   // start of a parenthesised group
  Close,  // end of a group
  End,    // the final right parenthesis
};

bool isData(Code c) { return c >= Code::Int && c <= Code::Logical; }

struct Op {
  Code code = Code::End;
  int rep = 1;   // repeat count; for Open the group's count
  int w = 0;     // field width (0 = as narrow as the value allows, -1 = A alone)
  int d = -1;    // decimals (F E D G), minimum digits (I Z); -1 = none given
  int e = -1;    // exponent digits (E G); -1 = none given
  int n = 0;     // X T TL TR P value; Close: index of its Open; Text: offset in pool
  int len = 0;   // Text: length
};

struct Program {
  std::vector<Op> ops;
  std::string pool;   // the characters of all literal texts
  int reversion = 0;  // where format control restarts when items remain
  bool hasData = false;
  bool reversionHasData = false;
  bool bad = false;
};

// Counts, widths and positions above this are refused: no report needs them
// and they keep one field from asking for unbounded memory.
constexpr int kMaxCount = 32767;
constexpr int kMaxDigits = 1000;  // decimals, minimum digits, exponent digits
constexpr int kMaxScale = 99;
constexpr int kMaxDepth = 32;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class Parser {
 public:
  Parser(std::string_view s, Program& p) : s_(s), p_(p) {}

  bool run() {
    skipBlanks();
    if (at_end()) return false;
    // The outer parentheses are customary but a bare list is unambiguous.
    bool outer = s_[i_] == '(';
    if (outer) ++i_;
    int lastGroup = -1;
    if (!list(outer, 0, lastGroup)) return false;
    skipBlanks();
    if (!at_end()) return false;
    p_.ops.push_back(Op{});
    p_.reversion = lastGroup < 0 ? 0 : lastGroup;
    for (size_t k = 0; k < p_.ops.size(); ++k) {
      if (!isData(p_.ops[k].code)) continue;
      p_.hasData = true;
      if (static_cast<int>(k) >= p_.reversion) p_.reversionHasData = true;
    }
    return true;
  }

 private:
  bool at_end() const { return i_ >= s_.size(); }
  char peek() const { return at_end() ? '\0' : s_[i_]; }
  void skipBlanks() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  void push(Op op) { p_.ops.push_back(op); }

  // Digits right here (no blanks: a blank ends a number); false if none or too large.
  bool number(int& v, int limit = kMaxCount) {
    if (!isDigit(peek())) return false;
    long acc = 0;
    while (isDigit(peek())) {
      acc = acc * 10 + (s_[i_++] - '0');
      if (acc > limit) return false;
    }
    v = static_cast<int>(acc);
    return true;
  }

  // Items up to the closing parenthesis (or the end of a bare list).  Commas
  // between items are optional, but empty items are refused.
  bool list(bool closed, int depth, int& lastGroup) {
    bool first = true, afterComma = false;
    for (;;) {
      skipBlanks();
      if (at_end()) return !closed && !afterComma;
      char c = s_[i_];
      if (c == ')') {
        if (!closed || afterComma) return false;
        ++i_;
        return true;
      }
      if (c == ',') {
        if (first || afterComma) return false;
        ++i_;
        afterComma = true;
        continue;
      }
      if (!item(depth, lastGroup)) return false;
      first = false;
      afterComma = false;
    }
  }

  bool item(int depth, int& lastGroup) {
    int count = -1;
    bool negative = false, sign = false;
    if (peek() == '+' || peek() == '-') {
      sign = true;
      negative = peek() == '-';
      ++i_;
    }
    if (isDigit(peek()) && !number(count)) return false;
    if (sign && count < 0) return false;
    skipBlanks();
    if (at_end()) return false;
    char c = upper(s_[i_]);
    if (sign && c != 'P') return false;
    switch (c) {
      case 'P': {
        if (count < 0 || count > kMaxScale) return false;
        ++i_;
        Op op{Code::Scale};
        op.n = negative ? -count : count;
        push(op);
        return true;
      }
      case 'X': {
        ++i_;
        Op op{Code::Skip};
        op.n = count < 0 ? 1 : count;
        if (op.n == 0) return false;
        push(op);
        return true;
      }
      case 'H': {  // Hollerith: the next count characters, blanks included
        ++i_;
        if (count <= 0 || s_.size() - i_ < static_cast<size_t>(count)) return false;
        pushText(s_.substr(i_, count), 1);
        i_ += count;
        return true;
      }
      case '(': {
        ++i_;
        if (depth + 1 > kMaxDepth) return false;
        Op open{Code::Open};
        open.rep = count < 0 ? 1 : count;
        if (open.rep == 0) return false;
        int at = static_cast<int>(p_.ops.size());
        push(open);
        if (!list(true, depth + 1, lastGroup)) return false;
        Op close{Code::Close};
        close.n = at;
        push(close);
        if (depth == 0) lastGroup = at;
        return true;
      }
      case '/': {
        ++i_;
        Op op{Code::Slash};
        op.rep = count < 0 ? 1 : count;
        if (op.rep == 0) return false;
        push(op);
        return true;
      }
      case ':':
        if (count >= 0) return false;
        ++i_;
        push(Op{Code::Colon});
        return true;
      case '\'':
      case '"':
        if (count == 0) return false;
        return quoted(s_[i_], count < 0 ? 1 : count);
      default:
        return descriptor(count);
    }
  }

  bool quoted(char quote, int rep) {
    ++i_;
    std::string text;
    for (;;) {
      if (at_end()) return false;
      char ch = s_[i_++];
      if (ch == quote) {
        if (peek() != quote) break;
        ++i_;  // a doubled quote stands for one
      }
      text += ch;
    }
    pushText(text, rep);
    return true;
  }

  void pushText(std::string_view text, int rep) {
    Op op{Code::Text};
    op.rep = rep;
    op.n = static_cast<int>(p_.pool.size());
    op.len = static_cast<int>(text.size());
    p_.pool.append(text);
    push(op);
  }

  bool descriptor(int count) {
    char c = upper(s_[i_++]);
    Op op;
    op.rep = count < 0 ? 1 : count;
    if (op.rep == 0) return false;
    switch (c) {
      case 'T': {
        if (count >= 0) return false;
        char next = upper(peek());
        if (next == 'L' || next == 'R') {
          ++i_;
          op.code = next == 'L' ? Code::TabLeft : Code::TabRight;
          if (!number(op.n)) return false;
        } else {
          op.code = Code::Tab;
          if (!number(op.n) || op.n == 0) return false;
        }
        push(op);
        return true;
      }
      case 'S': {
        if (count >= 0) return false;
        char next = upper(peek());
        if (next == 'P' || next == 'S') ++i_;
        op.code = next == 'P' ? Code::SignPlus : Code::SignDefault;
        push(op);
        return true;
      }
      case 'B': {  // BN / BZ only concern input; nothing to do on output
        if (count >= 0) return false;
        char next = upper(peek());
        if (next != 'N' && next != 'Z') return false;
        ++i_;
        return true;
      }
      case 'I':
      case 'Z':
        op.code = c == 'I' ? Code::Int : Code::Hex;
        if (!number(op.w)) return false;
        if (peek() == '.') {
          ++i_;
          if (!number(op.d, kMaxDigits)) return false;
        }
        push(op);
        return true;
      case 'F':
        op.code = Code::Fixed;
        if (!number(op.w) || peek() != '.') return false;
        ++i_;
        if (!number(op.d, kMaxDigits)) return false;
        push(op);
        return true;
      case 'E':
      case 'D':
      case 'G':
        op.code = c == 'E' ? Code::Expo : c == 'D' ? Code::DExpo : Code::General;
        if (!number(op.w) || op.w == 0 || peek() != '.') return false;
        ++i_;
        if (!number(op.d, kMaxDigits)) return false;
        if (c != 'D' && upper(peek()) == 'E' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1])) {
          ++i_;
          if (!number(op.e, kMaxDigits) || op.e == 0) return false;
        }
        push(op);
        return true;
      case 'A':
        op.code = Code::Alpha;
        op.w = -1;
        if (isDigit(peek()) && (!number(op.w) || op.w == 0)) return false;
        push(op);
        return true;
      case 'L':
        op.code = Code::Logical;
        if (!number(op.w) || op.w == 0) return false;
        push(op);
        return true;
      default:
        return false;
    }
  }

  std::string_view s_;
  Program& p_;
  size_t i_ = 0;
};

// A small direct-mapped cache of compiled layouts.  Report loops use a handful
// of layouts over and over; a collision only costs a recompile.
struct CacheSlot {
  std::string key;
  Program program;
  bool used = false;
};

const Program& compiled(std::string_view layout) {
  constexpr size_t kSlots = 256;
  thread_local std::array<CacheSlot, kSlots> cache;
  CacheSlot& slot = cache[std::hash<std::string_view>{}(layout) % kSlots];
  if (slot.used && slot.key == layout) return slot.program;
  slot.key.assign(layout);
  slot.program = Program{};
  slot.program.bad = !Parser(layout, slot.program).run();
  slot.used = true;
  return slot.program;
}

// ---------------------------------------------------------------------------
// Records

// Output over all records of one call is bounded, so that a hostile layout
// such as "(32767(32767('x')))" cannot exhaust memory or time.
constexpr size_t kMaxOutput = size_t{1} << 22;
constexpr long kMaxSteps = 20'000'000;

class Writer {
 public:
  explicit Writer(RecordSet::Buffer& b) : b_(b) {}
  void put(std::string_view t) {
    const size_t len = open();
    if (pos_ == len) {
      b_.text.append(t.data(), t.size());  // the usual case: at the end
    } else {
      size_t over = std::min(t.size(), len - pos_);
      b_.text.replace(start_ + pos_, over, t.data(), t.size());
    }
    pos_ += t.size();
    total_ += t.size();
  }
  void repeat(char ch, int n) {
    if (n <= 0) return;
    const size_t len = open();
    if (pos_ == len) {
      b_.text.append(static_cast<size_t>(n), ch);
    } else {
      size_t over = std::min(static_cast<size_t>(n), len - pos_);
      b_.text.replace(start_ + pos_, over, static_cast<size_t>(n), ch);
    }
    pos_ += n;
    total_ += n;
  }
  // Right-justified in w columns; asterisks when it does not fit; w = 0
  // means exactly as wide as the text.
  void field(std::string_view t, int w) {
    if (w == 0) return put(t);
    if (t.size() > static_cast<size_t>(w)) return repeat('*', w);
    repeat(' ', w - static_cast<int>(t.size()));
    put(t);
  }
  void skip(int n) {
    pos_ += n;
    total_ += n;
  }
  void tab(int col) { pos_ = static_cast<size_t>(col - 1); }
  void left(int n) { pos_ = static_cast<size_t>(n) > pos_ ? 0 : pos_ - n; }
  void endRecord() {
    open();
    b_.ends.push_back(b_.text.size());
    start_ = b_.text.size();
    pos_ = 0;
    ++total_;
  }
  bool exhausted() const { return total_ > kMaxOutput; }
  void finish() { endRecord(); }

 private:
  // The record being written is the buffer's text from start_; blanks fill
  // it up to the position.  Returns its length.
  size_t open() {
    size_t len = b_.text.size() - start_;
    if (pos_ > len) {
      b_.text.resize(start_ + pos_, ' ');
      len = pos_;
    }
    return len;
  }
  RecordSet::Buffer& b_;
  size_t start_ = 0;
  size_t pos_ = 0;
  size_t total_ = 0;
};

// ---------------------------------------------------------------------------
// Numeric fields.  Each builds the narrowest text of the value into `out`;
// an empty `out` with `stars` set means the value cannot be shown.

struct Field {
  std::string text;
  bool stars = false;
  void clear() {
    text.clear();
    stars = false;
  }
};

constexpr size_t kDigitBuf = 2400;

void putSign(Field& f, bool negative, bool plus) {
  if (negative)
    f.text += '-';
  else if (plus)
    f.text += '+';
}

// Infinity and NaN as the common Fortran runtime shows them: "NaN",
// "Infinity" when the field is wide enough, else "Inf"; asterisks below three
// columns (four with a sign).
void infNan(Field& f, double x, int w, bool plus) {
  const int width = w == 0 ? 100 : w;
  if (std::isnan(x)) {
    if (width < 3) f.stars = true;
    f.text = "NaN";
    return;
  }
  bool negative = std::signbit(x);
  bool sign = negative || plus;
  if (width < 3 || (sign && width < 4)) {
    f.stars = true;
    return;
  }
  putSign(f, negative, plus);
  f.text += width > (sign ? 8 : 7) ? "Infinity" : "Inf";
}

// Decimal exponent E of a finite nonzero |x|: 10^(E-1) <= |x| < 10^E.  Twenty
// significant digits are far more than a double holds, so the rounding of this
// conversion can never carry into the next power of ten.
int decimalExponent(double ax) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, 20);
  const char* e = std::find(buf, r.ptr, 'e');
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exp10);
  return exp10 + 1;
}

// |x| (finite, nonzero) rounded to p >= 1 significant digits: the digits go
// to `digits` and the result is |x| ~ 0.digits * 10^E (E returned).
int significantDigits(double ax, int p, std::string& digits) {
  char buf[kDigitBuf];
  auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, p - 1);
  const char* e = std::find(buf, r.ptr, 'e');
  digits.clear();
  for (const char* c = buf; c < e; ++c)
    if (*c != '.') digits += *c;
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+'), r.ptr, exp10);
  return exp10 + 1;
}

// Digits of |x| * 10^k rounded to d decimals: `all` holds every digit and
// `point` how many of them stand before the decimal point (it may be negative
// or exceed the digits; the caller pads).
void scaledFixedDigits(double ax, int d, int k, std::string& all, int& point) {
  all.clear();
  point = 0;
  if (ax == 0) return;
  const int frac = d + k;
  if (frac >= 0) {
    char buf[kDigitBuf];
    auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, frac);
    const char* end = r.ptr;
    const char* dot = std::find(static_cast<const char*>(buf), end, '.');
    all.assign(static_cast<const char*>(buf), dot);
    point = static_cast<int>(all.size()) + k;
    if (dot != end) all.append(dot + 1, end);
    return;
  }
  // A negative scale factor rounds left of the units digit of the value.
  const int e10 = decimalExponent(ax);
  const int p = e10 + frac;
  if (p >= 1) {
    point = significantDigits(ax, p, all) + k;
    return;
  }
  if (p == 0) {
    // |x| = 0.D * 10^e10 rounds to 0 or to 10^e10; compare with one half
    // exactly (the expansion of a double is finite), ties to even (0).
    std::string exact;
    significantDigits(ax, 800, exact);
    bool up = exact[0] > '5' ||
              (exact[0] == '5' && exact.find_first_not_of('0', 1) != std::string::npos);
    if (up) {
      all = "1";
      point = e10 + 1 + k;
    }
  }
}

void formatFixed(Field& f, double x, int w, int d, int k, bool plus, std::string& all) {
  if (!std::isfinite(x)) return infNan(f, x, w, plus);
  int point = 0;
  scaledFixedDigits(std::fabs(x), d, k, all, point);
  putSign(f, std::signbit(x), plus);
  const size_t signLen = f.text.size();
  // integer part without leading zeros
  int first = 0;
  while (first < point && first < static_cast<int>(all.size()) && all[first] == '0') ++first;
  bool intEmpty = first >= point;
  for (int i = first; i < point; ++i) f.text += i < static_cast<int>(all.size()) ? all[i] : '0';
  if (intEmpty) f.text += '0';
  f.text += '.';
  for (int i = 0; i < d; ++i) {
    int at = point + i;
    f.text += (at >= 0 && at < static_cast<int>(all.size())) ? all[at] : '0';
  }
  // The zero before the point is optional when decimals follow: it goes when
  // the field is one short, and in the narrowest form (F0.d).
  const bool tooLong = w > 0 && f.text.size() > static_cast<size_t>(w);
  if (intEmpty && d > 0 && (tooLong || w == 0)) f.text.erase(signLen, 1);
  if (w > 0 && f.text.size() > static_cast<size_t>(w)) f.stars = true;
}

void formatExpo(Field& f, double x, int w, int d, int e, int k, bool plus, char letter,
                std::string& digits) {
  if (!std::isfinite(x)) return infNan(f, x, w, plus);
  // The scale factor must leave at least one significant digit: -d < k < d+2.
  if (k <= -d || k > d + 1) {
    f.stars = true;
    return;
  }
  const int p = k <= 0 ? d + k : d + 1;
  const double ax = std::fabs(x);
  int exponent = 0;
  if (ax == 0) {
    digits.assign(p, '0');
  } else {
    exponent = significantDigits(ax, p, digits) - k;
  }
  putSign(f, std::signbit(x), plus);
  const size_t signLen = f.text.size();
  bool lead = k <= 0;
  if (lead) {
    f.text += "0.";
    f.text.append(-k, '0');
    f.text += digits;
  } else {
    f.text.append(digits, 0, k);
    f.text += '.';
    f.text.append(digits, k, std::string::npos);
  }
  const int mag = std::abs(exponent);
  char expDigits[16];
  int expLen = static_cast<int>(std::to_chars(expDigits, expDigits + sizeof expDigits, mag).ptr - expDigits);
  const char expSign = exponent < 0 ? '-' : '+';
  if (e < 0) {
    // Two exponent digits after the letter; a three-digit exponent takes the
    // letter's place.
    if (mag <= 99) {
      f.text += letter;
      f.text += expSign;
      if (expLen < 2) f.text += '0';
    } else if (mag <= 999) {
      f.text += expSign;
    } else {
      f.stars = true;
      return;
    }
    f.text.append(expDigits, expLen);
  } else {
    if (expLen > e) {
      f.stars = true;
      return;
    }
    f.text += letter;
    f.text += expSign;
    f.text.append(e - expLen, '0');
    f.text.append(expDigits, expLen);
  }
  if (w > 0 && f.text.size() > static_cast<size_t>(w) && lead) f.text.erase(signLen, 1);
  if (w > 0 && f.text.size() > static_cast<size_t>(w)) f.stars = true;
}

// G: fixed form when the value rounded to d significant digits lies in
// [0.1, 10^d), followed by blanks where the exponent would stand; else E.
void formatGeneral(Field& f, double x, int w, int d, int e, int k, bool plus,
                   std::string& digits) {
  if (!std::isfinite(x)) return infNan(f, x, w, plus);
  const int n = e < 0 ? 4 : e + 2;
  const double ax = std::fabs(x);
  int decimals = -1;
  if (d > 0) {
    if (ax == 0) {
      decimals = d - 1;
    } else {
      int e10 = significantDigits(ax, d, digits);
      if (e10 >= 0 && e10 <= d) decimals = d - e10;
    }
  }
  if (decimals < 0 || w - n <= 0) return formatExpo(f, x, w, d, e, k, plus, 'E', digits);
  formatFixed(f, x, w - n, decimals, 0, plus, digits);
  if (f.stars) {
    f.text.clear();
    return;
  }
  if (f.text.size() < static_cast<size_t>(w - n)) f.text.insert(0, w - n - f.text.size(), ' ');
  f.text.append(n, ' ');
}

void formatInt(Field& f, int64_t v, int m, bool plus) {
  const uint64_t mag = v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (m == 0 && mag == 0) return;  // Iw.0 of zero is all blanks
  char buf[24];
  int len = static_cast<int>(std::to_chars(buf, buf + sizeof buf, mag).ptr - buf);
  putSign(f, v < 0, plus);
  if (m > len) f.text.append(m - len, '0');
  f.text.append(buf, len);
}

void formatHex(Field& f, const Arg& a, int m) {
  uint64_t bits = 0;
  if (a.kind == Arg::Kind::Real) {
    if (a.isFloat) {
      float v = static_cast<float>(a.r);
      uint32_t b32;
      std::memcpy(&b32, &v, sizeof b32);
      bits = b32;
    } else {
      std::memcpy(&bits, &a.r, sizeof bits);
    }
  } else if (a.i >= std::numeric_limits<int32_t>::min() && a.i <= std::numeric_limits<int32_t>::max()) {
    bits = static_cast<uint32_t>(static_cast<int32_t>(a.i));
  } else {
    bits = static_cast<uint64_t>(a.i);
  }
  char buf[24];
  int len = static_cast<int>(std::to_chars(buf, buf + sizeof buf, bits, 16).ptr - buf);
  if (m == 0 && bits == 0) return;
  if (m > len) f.text.append(m - len, '0');
  for (int i = 0; i < len; ++i) f.text += upper(buf[i]);
}

// A number given to A is written as its shortest decimal text.
void numberAsText(Field& f, const Arg& a) {
  char buf[64];
  std::to_chars_result r;
  if (a.kind == Arg::Kind::Int)
    r = std::to_chars(buf, buf + sizeof buf, a.i);
  else if (a.isFloat)
    r = std::to_chars(buf, buf + sizeof buf, static_cast<float>(a.r));
  else
    r = std::to_chars(buf, buf + sizeof buf, a.r);
  f.text.assign(buf, r.ptr);
}

double realValue(const Arg& a) { return a.kind == Arg::Kind::Int ? static_cast<double>(a.i) : a.r; }

struct State {
  int scale = 0;
  bool plus = false;
  Field field;
  std::string scratch;
};

void formatItem(Writer& out, const Op& op, const Arg& a, State& st) {
  Field& f = st.field;
  f.clear();
  const bool text = a.kind == Arg::Kind::Text;
  if (op.code == Code::Alpha) {
    std::string_view s = a.s;
    if (!text) {
      numberAsText(f, a);
      s = f.text;
    }
    if (op.w < 0) return out.put(s);
    // Longer text keeps its leftmost w characters; shorter is right-justified.
    if (s.size() >= static_cast<size_t>(op.w)) return out.put(s.substr(0, op.w));
    out.repeat(' ', op.w - static_cast<int>(s.size()));
    return out.put(s);
  }
  if (text) return out.repeat('*', op.w == 0 ? 1 : op.w);
  switch (op.code) {
    case Code::Int:
      if (a.kind == Arg::Kind::Int) {
        formatInt(f, a.i, op.d, st.plus);
      } else {
        double t = std::trunc(a.r);
        if (!(std::fabs(t) < 9.2233720368547758e18)) {
          f.stars = true;
        } else {
          formatInt(f, static_cast<int64_t>(t), op.d, st.plus);
        }
      }
      break;
    case Code::Fixed:
      formatFixed(f, realValue(a), op.w, op.d, st.scale, st.plus, st.scratch);
      break;
    case Code::Expo:
    case Code::DExpo:
      formatExpo(f, realValue(a), op.w, op.d, op.e, st.scale, st.plus,
                 op.code == Code::Expo ? 'E' : 'D', st.scratch);
      break;
    case Code::General:
      if (a.kind == Arg::Kind::Int)
        formatInt(f, a.i, -1, st.plus);
      else
        formatGeneral(f, a.r, op.w, op.d, op.e, st.scale, st.plus, st.scratch);
      break;
    case Code::Hex:
      formatHex(f, a, op.d);
      break;
    case Code::Logical:
      f.text = (a.kind == Arg::Kind::Int ? a.i != 0 : a.r != 0) ? "T" : "F";
      break;
    default:
      break;
  }
  if (f.stars) return out.repeat('*', op.w == 0 ? 1 : op.w);
  out.field(f.text, op.w);
}

void run(const Program& p, std::string_view layout, std::span<const Arg> args, RecordSet::Buffer& b) {
  if (p.bad) {
    b.text.assign("*** bad format: ").append(layout);
    b.ends.push_back(b.text.size());
    return;
  }
  Writer out(b);
  State st;
  struct Frame {
    int open;
    int left;
  };
  std::array<Frame, kMaxDepth + 1> stack;
  int depth = 0;
  size_t next = 0;
  int pc = 0;
  long steps = 0;
  for (;;) {
    if (++steps > kMaxSteps || out.exhausted()) break;
    const Op& op = p.ops[pc];
    switch (op.code) {
      case Code::Open:
        stack[depth++] = Frame{pc, op.rep};
        ++pc;
        continue;
      case Code::Close:
        if (--stack[depth - 1].left > 0) {
          pc = stack[depth - 1].open + 1;
        } else {
          --depth;
          ++pc;
        }
        continue;
      case Code::End:
        // Items left over: a new record, and the layout again from its last
        // top-level group (or its beginning).
        if (next >= args.size() || !p.reversionHasData) break;
        out.endRecord();
        pc = p.reversion;
        continue;
      case Code::Text:
        for (int r = 0; r < op.rep; ++r) out.put(std::string_view(p.pool).substr(op.n, op.len));
        ++pc;
        continue;
      case Code::Skip:
        out.skip(op.n);
        ++pc;
        continue;
      case Code::Slash:
        for (int r = 0; r < op.rep; ++r) out.endRecord();
        ++pc;
        continue;
      case Code::Colon:
        if (next >= args.size()) break;
        ++pc;
        continue;
      case Code::Scale:
        st.scale = op.n;
        ++pc;
        continue;
      case Code::Tab:
        out.tab(op.n);
        ++pc;
        continue;
      case Code::TabLeft:
        out.left(op.n);
        ++pc;
        continue;
      case Code::TabRight:
        out.skip(op.n);
        ++pc;
        continue;
      case Code::SignPlus:
      case Code::SignDefault:
        st.plus = op.code == Code::SignPlus;
        ++pc;
        continue;
      default: {
        // A data descriptor: output ends at the first one without an item.
        int r = 0;
        for (; r < op.rep && next < args.size(); ++r) formatItem(out, op, args[next++], st);
        if (r < op.rep) break;
        ++pc;
        continue;
      }
    }
    break;
  }
  out.finish();
}

// Buffers of finished record sets, for the next ones (a set made while
// another is alive, as a report line that pauses, takes another buffer).
std::vector<std::unique_ptr<RecordSet::Buffer>>& spareBuffers() {
  thread_local std::vector<std::unique_ptr<RecordSet::Buffer>> spare;
  return spare;
}

// A buffer that grew past this for a hostile layout is not kept.
constexpr size_t kKeptCapacity = size_t{1} << 16;

}  // namespace

RecordSet::RecordSet(std::string_view layout, std::span<const Arg> args) {
  auto& spare = spareBuffers();
  if (spare.empty()) {
    b_ = std::make_unique<Buffer>();
  } else {
    b_ = std::move(spare.back());
    spare.pop_back();
  }
  run(compiled(layout), layout, args, *b_);
}

RecordSet::~RecordSet() {
  if (!b_ || b_->text.capacity() > kKeptCapacity) return;
  b_->text.clear();
  b_->ends.clear();
  spareBuffers().push_back(std::move(b_));
}

std::string_view RecordSet::operator[](size_t k) const {
  const size_t from = k == 0 ? 0 : b_->ends[k - 1];
  return std::string_view(b_->text).substr(from, b_->ends[k] - from);
}

std::vector<std::string> formatRecords(std::string_view layout, std::span<const Arg> args) {
  const RecordSet set(layout, args);
  std::vector<std::string> out;
  out.reserve(set.size());
  for (std::string_view r : set) out.emplace_back(r);
  return out;
}

std::string format(std::string_view layout, std::span<const Arg> args) {
  // The records are back to back in the buffer; '\n' goes between them.
  const RecordSet set(layout, args);
  std::string out;
  out.reserve(set.text().size() + set.size());
  for (size_t k = 0; k < set.size(); ++k) {
    if (k > 0) out += '\n';
    out += set[k];
  }
  return out;
}

// ---------------------------------------------------------------------------
// Input

namespace {

// The field with every blank removed: blanks in a numeric input field are
// not significant.
std::string withoutBlanks(std::string_view field) {
  std::string s;
  s.reserve(field.size());
  for (char c : field)
    if (c != ' ' && c != '\t') s += c;
  return s;
}

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = upper(c);
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// The value of a field of at most eighteen decimal digits after an optional
// sign and nothing else, the form nearly every field has; nullopt for any
// other text, which the general reading below takes.
std::optional<int64_t> plainInteger(std::string_view f) {
  const size_t first = !f.empty() && (f[0] == '+' || f[0] == '-') ? 1 : 0;
  const size_t digits = f.size() - first;
  if (digits == 0 || digits > 18) return std::nullopt;
  int64_t v = 0;
  for (size_t i = first; i < f.size(); ++i) {
    if (!isDigit(f[i])) return std::nullopt;
    v = v * 10 + (f[i] - '0');
  }
  return f[0] == '-' ? -v : v;
}

// The value of a field of digits with one point, at most fifteen digits in
// all, an optional sign and nothing else: the digits and the power of ten
// are exact doubles, so their one quotient is the correctly rounded value
// the general reading gives.  nullopt for any other text.
std::optional<double> plainReal(std::string_view f) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const size_t first = !f.empty() && (f[0] == '+' || f[0] == '-') ? 1 : 0;
  int64_t m = 0;
  int digits = 0, fraction = -1;
  for (size_t i = first; i < f.size(); ++i) {
    const char ch = f[i];
    if (ch == '.') {
      if (fraction >= 0) return std::nullopt;
      fraction = 0;
    } else if (isDigit(ch)) {
      if (++digits > 15) return std::nullopt;
      m = m * 10 + (ch - '0');
      if (fraction >= 0) ++fraction;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || fraction < 0) return std::nullopt;
  const double v = static_cast<double>(m) / kPowers[fraction];
  return f[0] == '-' ? -v : v;
}

}  // namespace

std::optional<int64_t> readInteger(std::string_view field) {
  if (auto plain = plainInteger(field)) return plain;
  const std::string s = withoutBlanks(field);
  if (s.empty()) return 0;
  size_t i = 0;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    ++i;
  }
  int radix = 10;
  const size_t hash = s.find('#');
  if (hash != std::string::npos) {
    // r#digits: the radix is a decimal number 2..36 before the '#'.
    if (hash == i || hash - i > 2) return std::nullopt;
    radix = 0;
    for (size_t k = i; k < hash; ++k) {
      if (!isDigit(s[k])) return std::nullopt;
      radix = radix * 10 + (s[k] - '0');
    }
    if (radix < 2 || radix > 36) return std::nullopt;
    i = hash + 1;
  }
  if (i >= s.size()) return std::nullopt;
  // Accumulate the magnitude unsigned: -2^63 is a valid value.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{std::numeric_limits<int64_t>::max()};
  uint64_t mag = 0;
  for (; i < s.size(); ++i) {
    int dv = digitValue(s[i]);
    if (dv >= radix) return std::nullopt;
    if (mag > (limit - dv) / radix) return std::nullopt;
    mag = mag * radix + dv;
  }
  if (negative) return static_cast<int64_t>(uint64_t{0} - mag);
  return static_cast<int64_t>(mag);
}

std::optional<double> readReal(std::string_view field) {
  if (auto plain = plainReal(field)) return plain;
  const std::string s = withoutBlanks(field);
  if (s.empty()) return 0.0;
  size_t i = 0;
  std::string text;  // normalised for the correctly rounded conversion
  if (s[i] == '+' || s[i] == '-') text += s[i++];
  size_t digits = 0;
  bool nonzero = false;
  long firstNonzero = 0;  // position of the leading significant digit relative to the point
  long intDigits = 0;
  while (i < s.size() && isDigit(s[i])) {
    if (s[i] != '0' && !nonzero) {
      nonzero = true;
      firstNonzero = intDigits;
    }
    text += s[i++];
    ++digits;
    ++intDigits;
  }
  if (i < s.size() && s[i] == '.') {
    text += s[i++];
    long fracPos = 0;
    while (i < s.size() && isDigit(s[i])) {
      ++fracPos;
      if (s[i] != '0' && !nonzero) {
        nonzero = true;
        firstNonzero = intDigits + fracPos - 1;
      }
      text += s[i++];
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  long exponent = 0;
  if (i < s.size()) {
    char c = upper(s[i]);
    if (c == 'E' || c == 'D') ++i;
    else if (c != '+' && c != '-') return std::nullopt;
    bool negExp = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negExp = s[i++] == '-';
    if (i >= s.size()) return std::nullopt;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return std::nullopt;
      // saturate: anything this large over- or underflows anyway
      if (exponent < 100000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negExp) exponent = -exponent;
  }
  if (!nonzero) return (text[0] == '-') ? -0.0 : 0.0;
  text += 'e';
  text += std::to_string(exponent);
  const char* b = text.data();
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // decimal magnitude of the value: 10^(mag-1) <= |v| < 10^mag
    long mag = intDigits - firstNonzero + exponent;
    if (mag > 0) return std::nullopt;  // beyond the largest double
    return text[0] == '-' ? -0.0 : 0.0;
  }
  if (r.ec != std::errc{} || r.ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace velor::fmt
