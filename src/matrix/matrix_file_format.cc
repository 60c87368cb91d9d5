/*
 * Converts matrices between memory and three file forms, and decides which file and form a read or
 * write command uses. encode builds either two length-marked binary records or a text header
 * followed by hexadecimal doubles; decode checks such a file and fills the caller's image after
 * the whole file has been accepted, so a failure leaves it unchanged. Values are stored column by
 * column in all forms and are converted as bit patterns, which keeps NaNs and signed zeros.
 * chooseFile touches no file itself: it asks about existence through a callback and returns a
 * Choice for the caller to carry out.
 */
#include "matrix/matrix_file_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/format.h"
#include "core/text.h"

namespace velor::mfile {

namespace {

// Lets a check store its reason and return false in one statement. A null why drops the text.
bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

// Writes the lowest byte first by shifting, so the result doesn't depend on the host's byte order:
// 300 in two bytes becomes 0x2C 0x01. Higher bits that don't fit are dropped.
void putLe(std::string& out, uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// Reverses putLe. There is no bounds check, so callers must first make sure that `bytes` bytes
// exist at `at`. Without the unsigned char cast, a byte of 0x80 or more could sign-extend and
// overwrite the higher bits.
uint32_t getLe(std::string_view in, size_t at, int bytes) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
  return v;
}

// Copies the bit pattern; a numeric cast would convert the value instead.
uint32_t floatBits(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

float bitsFloat(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}

double bitsDouble(uint64_t b) {
  double v;
  std::memcpy(&v, &b, 8);
  return v;
}

// Cuts or blank-fills to exactly n characters, which the fixed header layouts rely on: "AB" with n
// = 4 becomes "AB" and two blanks.
std::string padded(std::string_view s, size_t n) {
  std::string r(s.substr(0, std::min(s.size(), n)));
  r.resize(n, ' ');
  return r;
}

// --- Text lines ---------------------------------------------------------------

// The lines of a text file, without line terminators ("\n" or "\r\n").
std::vector<std::string_view> splitLines(std::string_view text) {
  // The views point into `text`, which must outlive them. A final newline adds no empty line, but
  // empty lines in between are kept, so indexes match the line numbers in error messages.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Columns from..to (1-based) of a line; columns past its end read as blanks.
std::string columns(std::string_view line, int from, int to) {
  std::string r;
  for (int c = from; c <= to; ++c)
    r.push_back(c - 1 < static_cast<int>(line.size()) ? line[c - 1] : ' ');
  return r;
}

// `from` is 1-based. A line that ends before it counts as blank.
bool blankFrom(std::string_view line, int from) {
  for (size_t i = static_cast<size_t>(from - 1); i < line.size(); ++i)
    if (line[i] != ' ') return false;
  return true;
}

bool allBlank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// An integer field: blanks around an optional sign and decimal digits.
bool readInt(std::string_view field, int& v) {
  size_t b = field.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  size_t e = field.find_last_not_of(' ');
  std::string_view t = field.substr(b, e - b + 1);
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    t.remove_prefix(1);
  }
  // Rejects a lone sign, and caps the field at six digits so that r stays at or below 999999 and
  // can't overflow.
  if (t.empty() || t.size() > 6) return false;
  int r = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    r = r * 10 + (c - '0');
  }
  v = neg ? -r : r;
  return true;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A hexadecimal field: leading blanks, then 1..maxDigits hexadecimal digits
// reaching the end of the field.
bool readHex(std::string_view field, int maxDigits, uint64_t& v) {
  size_t b = field.find_first_not_of(' ');
  if (b == std::string_view::npos) return false;
  // Leading zeros count towards the limit. maxDigits must not exceed 16, the number of hexadecimal
  // digits that fit in r. A trailing blank fails below as a non-digit, so values must be
  // right-aligned.
  if (static_cast<int>(field.size() - b) > maxDigits) return false;
  uint64_t r = 0;
  for (size_t i = b; i < field.size(); ++i) {
    int d = hexDigit(field[i]);
    if (d < 0) return false;
    r = (r << 4) | static_cast<uint64_t>(d);
  }
  v = r;
  return true;
}

// Must run before rows times cols is used to size a buffer, as the numbers come straight from a
// file and may be zero, negative or large.
bool sizeOk(int rows, int cols, std::string* why) {
  if (rows < 1 || rows > kMaxDim || cols < 1 || cols > kMaxDim)
    return fail(why, "rows " + std::to_string(rows) + " or columns " + std::to_string(cols) +
                         " outside 1 .. 127");
  return true;
}

// Reads the value lines from line `first` on: every matrix column starts a
// new line, `perLine` fields of `width` columns per line.  Only blank lines
// may follow the values.
bool readValueLines(const std::vector<std::string_view>& lines, size_t first, int rows, int cols,
                    int width, int perLine, bool doubles, std::vector<float>& values, std::string* why) {
  values.assign(static_cast<size_t>(rows) * cols, 0.0f);
  size_t line = first;
  for (int c = 1; c <= cols; ++c) {
    // With 10 rows and perLine 4, a matrix column takes three lines of 4, 4 and 2 fields.
    for (int r0 = 0; r0 < rows; r0 += perLine) {
      if (line >= lines.size())
        return fail(why, "the file ends before column " + std::to_string(c) + " is complete");
      std::string_view text = lines[line];
      const int n = std::min(perLine, rows - r0);
      for (int k = 0; k < n; ++k) {
        // Field k = 1 at width 18 covers columns 19 to 36. A line that is too short yields blanks
        // here, which readHex refuses.
        std::string field = columns(text, k * width + 1, (k + 1) * width);
        uint64_t bits = 0;
        if (!readHex(field, doubles ? text::kDoubleDigits : text::kFloatDigits, bits))
          return fail(why, "line " + std::to_string(line + 1) + ": field " + std::to_string(k + 1) +
                               " is not a hexadecimal value of its width");
        uint32_t f = static_cast<uint32_t>(bits);
        // For doubles this replaces the truncated bits set above; for floats those bits are
        // already the value.
        if (doubles && !doubleBitsToFloatBits(bits, f))
          return fail(why, "line " + std::to_string(line + 1) + ": a value beyond the float range");
        // Column-major position: with 3 rows, column 2 and row offset 1 the index is 3 + 1 = 4.
        values[static_cast<size_t>(c - 1) * rows + r0 + k] = bitsFloat(f);
      }
      // Catches surplus values, for instance on the shorter last line of a column.
      if (!blankFrom(text, n * width + 1))
        return fail(why, "line " + std::to_string(line + 1) + ": text after the values");
      ++line;
    }
  }
  for (; line < lines.size(); ++line)
    if (!allBlank(lines[line])) return fail(why, "line " + std::to_string(line + 1) + ": text after the matrix");
  return true;
}

void appendDoubleColumns(std::string& out, const MatrixImage& m) {
  std::vector<double> column(static_cast<size_t>(m.rows));
  for (int c = 0; c < m.cols; ++c) {
    // A new argument list per matrix column makes formatRecords begin a new line there, as
    // readValueLines expects.
    std::vector<fmt::Arg> args;
    args.reserve(column.size());
    for (int r = 0; r < m.rows; ++r) {
      uint32_t f = floatBits(m.values[static_cast<size_t>(c) * m.rows + r]);
      // Goes through the bit conversion instead of a plain cast so that NaN payloads reach the
      // file unchanged.
      column[r] = bitsDouble(floatBitsToDoubleBits(f));
      args.emplace_back(column[r]);
    }
    for (const std::string& rec : fmt::formatRecords(text::kDoubleValues, args)) {
      out += rec;
      out += '\n';
    }
  }
}

bool decodeBinary(std::string_view file, MatrixImage& out, std::string* why) {
  std::vector<std::string_view> rec;
  if (!splitRecords(file, 2, rec, why)) return false;
  // The exact length check also keeps the fixed-offset reads below inside the record.
  if (rec[0].size() != bin::kHeaderBytes)
    return fail(why, "record 1 holds " + std::to_string(rec[0].size()) + " bytes, not 16");
  // The int16_t step restores the sign: 0xFFFF becomes -1, which the range checks then refuse,
  // instead of 65535.
  auto i16 = [&](int at) { return static_cast<int>(static_cast<int16_t>(getLe(rec[0], at, 2))); };
  MatrixImage m;
  m.rows = i16(bin::kRows);
  m.cols = i16(bin::kCols);
  m.attr = i16(bin::kAttr);
  m.name = std::string(rec[0].substr(bin::kName, kNameChars));
  if (!sizeOk(m.rows, m.cols, why)) return false;
  if (m.attr < 0 || m.attr > 255) return fail(why, "attribute " + std::to_string(m.attr) + " outside 0 .. 255");
  const size_t n = static_cast<size_t>(m.rows) * m.cols;
  // Sizes must match exactly, for example 24 bytes for a 2 by 3 matrix. This bounds the reads in
  // the loop below.
  if (rec[1].size() != 4 * n)
    return fail(why, "record 2 holds " + std::to_string(rec[1].size()) + " bytes, not 4 x " +
                         std::to_string(m.rows) + " x " + std::to_string(m.cols));
  m.values.resize(n);
  for (size_t k = 0; k < n; ++k) m.values[k] = bitsFloat(getLe(rec[1], 4 * k, 4));
  out = std::move(m);
  return true;
}

bool decodeNamed(std::string_view file, MatrixImage& out, std::string* why) {
  std::vector<std::string_view> lines = splitLines(file);
  if (lines.empty()) return fail(why, "the file is empty");
  std::string_view h = lines[0];
  MatrixImage m;
  // The three numbers sit in columns 5-8, 9-12 and 13-16. The gaps around them must be blank, so a
  // header of another form isn't taken for this one.
  if (!allBlank(columns(h, 1, 4)) || !allBlank(columns(h, 17, 18)) || !readInt(columns(h, 5, 8), m.rows) ||
      !readInt(columns(h, 9, 12), m.cols) || !readInt(columns(h, 13, 16), m.attr) ||
      !blankFrom(h, text::kNamedNameColumn + kNameChars))
    return fail(why, "the first line is not a header of rows, columns, attribute and name");
  m.name = columns(h, text::kNamedNameColumn, text::kNamedNameColumn + kNameChars - 1);
  // The name ends the written header line, so a carriage return in its last
  // column would be read back as part of a CR LF line end.
  if (m.name.back() == '\r') return fail(why, "the name ends in a carriage return");
  if (!sizeOk(m.rows, m.cols, why)) return false;
  if (m.attr < 0 || m.attr > 255) return fail(why, "attribute " + std::to_string(m.attr) + " outside 0 .. 255");
  if (!readValueLines(lines, 1, m.rows, m.cols, text::kDoubleWidth, text::kDoublesPerLine, true, m.values, why))
    return false;
  out = std::move(m);
  return true;
}

bool decodeShort(std::string_view file, MatrixImage& out, std::string* why) {
  std::vector<std::string_view> lines = splitLines(file);
  if (lines.empty()) return fail(why, "the file is empty");
  std::string_view h = lines[0];
  MatrixImage m;
  // Same columns for rows and cols as in the named form, but the name stands in front and no
  // attribute follows.
  if (!readInt(columns(h, 5, 8), m.rows) || !readInt(columns(h, 9, 12), m.cols) || !blankFrom(h, 13))
    return fail(why, "the first line is not a header of name, rows and columns");
  m.name = columns(h, 1, kShortNameChars);
  if (!sizeOk(m.rows, m.cols, why)) return false;
  if (lines.size() < 2) return fail(why, "the file ends after its header");
  // The field width shows in where the first value ends: 9-character float
  // fields end in column 9, 18-character double fields in column 18.
  std::string_view first = lines[1];
  size_t b = first.find_first_not_of(' ');
  // e is the 0-based index just after the value, which equals the 1-based column of its last
  // character: one blank and eight digits give e = 9. A blank line leaves b at npos and is refused
  // below.
  size_t e = b == std::string_view::npos ? b : first.find(' ', b);
  if (e == std::string_view::npos) e = first.size();
  bool doubles;
  if (b != std::string_view::npos && e == static_cast<size_t>(text::kFloatWidth))
    doubles = false;
  else if (b != std::string_view::npos && e == static_cast<size_t>(text::kDoubleWidth))
    doubles = true;
  else
    return fail(why, "line 2: the first value ends neither in column 9 nor in column 18");
  if (!readValueLines(lines, 1, m.rows, m.cols, doubles ? text::kDoubleWidth : text::kFloatWidth,
                      doubles ? text::kDoublesPerLine : text::kFloatsPerLine, doubles, m.values, why))
    return false;
  // This form has no attribute field, so a matrix read from it gets 0.
  m.attr = 0;
  out = std::move(m);
  return true;
}

}  // namespace

// --- Records ------------------------------------------------------------------

void appendRecord(std::string& out, std::string_view payload) {
  // The length stands on both sides of the payload, and splitRecords compares the two copies.
  putLe(out, static_cast<uint32_t>(payload.size()), kMarkerBytes);
  out.append(payload);
  putLe(out, static_cast<uint32_t>(payload.size()), kMarkerBytes);
}

// Expects exactly `count` records and nothing after them. The returned views point into `file`,
// which must stay alive while they are used.
bool splitRecords(std::string_view file, int count, std::vector<std::string_view>& records, std::string* why) {
  records.clear();
  size_t at = 0;
  for (int r = 1; r <= count; ++r) {
    const std::string n = std::to_string(r);
    if (file.size() - at < static_cast<size_t>(kMarkerBytes))
      return fail(why, "the file ends before record " + n);
    const uint32_t len = getLe(file, at, kMarkerBytes);
    at += kMarkerBytes;
    // The order matters: once len is known to fit, the second subtraction can't wrap around.
    // Passing both tests also guarantees that the closing marker can be read and that `at` stays
    // within the file.
    if (len > file.size() - at || file.size() - at - len < static_cast<size_t>(kMarkerBytes))
      return fail(why, "record " + n + " runs past the end of the file");
    records.push_back(file.substr(at, len));
    at += len;
    if (getLe(file, at, kMarkerBytes) != len)
      return fail(why, "the markers of record " + n + " disagree");
    at += kMarkerBytes;
  }
  if (at != file.size()) return fail(why, "bytes follow the last record");
  return true;
}

// --- Values -------------------------------------------------------------------

uint64_t floatBitsToDoubleBits(uint32_t f) {
  const uint64_t sign = static_cast<uint64_t>(f >> 31) << 63;
  const uint32_t exp = (f >> 23) & 0xFF;
  const uint64_t frac = f & 0x7FFFFF;
  // The shift of 29 is the difference between the 52 and 23 fraction bits: 0x7FC00000 becomes
  // 0x7FF8000000000000. A numeric conversion could alter a signalling NaN.
  if (exp == 0xFF) return sign | (0x7FFull << 52) | (frac << 29);  // infinities and NaNs, payload kept
  double d = static_cast<double>(bitsFloat(f));                    // exact for every other float
  uint64_t b;
  std::memcpy(&b, &d, 8);
  return b;
}

bool doubleBitsToFloatBits(uint64_t d, uint32_t& f) {
  const uint32_t sign = static_cast<uint32_t>(d >> 63) << 31;
  const uint32_t exp = static_cast<uint32_t>((d >> 52) & 0x7FF);
  const uint64_t frac = d & ((1ull << 52) - 1);
  if (exp == 0x7FF) {
    // An infinity, or a NaN keeping the top of its payload (and staying a NaN).
    uint32_t top = static_cast<uint32_t>(frac >> 29);
    // A payload held entirely in the low 29 bits is lost in the shift, and a zero fraction would
    // mean infinity, so the top fraction bit is set.
    if (frac != 0 && top == 0) top = 0x400000;
    f = sign | 0x7F800000u | top;
    return true;
  }
  const float v = static_cast<float>(bitsDouble(d));
  // Infinite input was handled above, so this is a finite double too large for a float, such as
  // 1e39; f keeps its old value. Very small values round to zero and are accepted.
  if (std::isinf(v)) return false;
  f = floatBits(v);
  return true;
}

// --- Forms --------------------------------------------------------------------

std::string encode(Form form, const MatrixImage& m) {
  std::string out;
  switch (form) {
    case Form::Binary: {
      std::string header;
      putLe(header, static_cast<uint32_t>(static_cast<uint16_t>(m.rows)), 2);
      putLe(header, static_cast<uint32_t>(static_cast<uint16_t>(m.cols)), 2);
      putLe(header, static_cast<uint32_t>(static_cast<uint16_t>(m.attr)), 2);
      // decodeBinary insists on the exact header length, so the name must always fill its full
      // width.
      header += padded(m.name, kNameChars);
      appendRecord(out, header);
      std::string data;
      data.reserve(m.values.size() * 4);
      for (float v : m.values) putLe(data, floatBits(v), 4);
      appendRecord(out, data);
      break;
    }
    case Form::NamedText:
      out = fmt::format(text::kNamedHeader, m.rows, m.cols, m.attr, padded(m.name, kNameChars)) + "\n";
      appendDoubleColumns(out, m);
      break;
    case Form::ShortText:
      // Shortens the name and omits the attribute, so reading the file back doesn't restore either
      // in full. Values are still written as doubles; decodeShort accepts float fields in
      // addition.
      out = fmt::format(text::kShortHeader, padded(m.name, kShortNameChars), m.rows, m.cols) + "\n";
      appendDoubleColumns(out, m);
      break;
  }
  return out;
}

bool decode(Form form, std::string_view file, MatrixImage& image, std::string* why) {
  switch (form) {
    case Form::Binary:
      return decodeBinary(file, image, why);
    case Form::NamedText:
      return decodeNamed(file, image, why);
    case Form::ShortText:
      return decodeShort(file, image, why);
  }
  // Reached for a form value outside the enumeration.
  return fail(why, "unknown form");
}

// --- Choice -------------------------------------------------------------------

Choice chooseFile(bool writing, bool slash, std::string_view N, std::string_view F, bool matrixExists,
                  const std::function<bool(const std::string&)>& exists) {
  // Lowers f but not `part`, so `part` must be given in lower case. It matches anywhere in the
  // name: "A._MB" and "a._mb.old" both count as binary.
  auto contains = [](std::string_view f, std::string_view part) { return lowered(f).find(part) != std::string::npos; };
  auto refuse = [](err::Code code) {
    Choice c;
    c.action = Choice::Action::Refuse;
    c.error = code;
    return c;
  };
  auto read = [](std::string path, Form form) {
    Choice c;
    c.action = Choice::Action::Read;
    c.path = std::move(path);
    c.form = form;
    return c;
  };
  auto write = [&](std::string path, Form form, bool mayReplace, err::Code existsError) {
    // Needed here because a read command can turn into a write further down, past the check made
    // for write commands.
    if (!matrixExists) return refuse(err::kWriteMatrixMissing);
    Choice c;
    c.action = Choice::Action::Write;
    c.path = std::move(path);
    c.form = form;
    c.mayReplace = mayReplace;
    c.existsError = existsError;
    return c;
  };
  const std::string name(N);
  const std::string file(F);
  const std::string shortName = name.substr(0, std::min<size_t>(name.size(), kShortNameChars));
  const std::string mb = name + "._mb", mz = name + "._mz";

  if (writing) {
    if (!matrixExists) return refuse(err::kWriteMatrixMissing);
    if (!file.empty()) {
      if (exists(file)) return refuse(err::kWriteFileExists);
      // The binary mark in the name wins over the slash; without it, the slash picks the short
      // form.
      return write(file, contains(file, "._mb") ? Form::Binary : slash ? Form::ShortText : Form::NamedText, false,
                   err::kWriteFileExists);
    }
    // The default short file may be replaced, so its existence isn't asked about.
    if (slash) return write(shortName, Form::ShortText, true, err::kWriteFileExists);
    // Either default file blocks the write, although the binary one is what would be written.
    if (exists(mz) || exists(mb)) return refuse(err::kMatrixFileExists);
    return write(mb, Form::Binary, false, err::kMatrixFileExists);
  }

  if (!file.empty()) {
    // Without the slash the name alone must tell the form, and a name with neither mark is refused
    // before existence is checked.
    if (!slash) {
      Form form;
      if (contains(file, "._mb"))
        form = Form::Binary;
      else if (contains(file, "._mz"))
        form = Form::NamedText;
      else
        return refuse(err::kMatrixFileNameForm);
      if (!exists(file)) return refuse(err::kFileMissing);
      return read(file, form);
    }
    // With the slash, an existing file is read as short text whatever its name. If it doesn't
    // exist, the command becomes a write of the matrix.
    if (exists(file)) return read(file, Form::ShortText);
    return write(file, contains(file, "._mb") ? Form::Binary : Form::ShortText, false, err::kWriteFileExists);
  }
  if (slash) {
    if (exists(shortName)) return read(shortName, Form::ShortText);
    return write(shortName, Form::ShortText, true, err::kWriteFileExists);
  }
  // When both default files exist, the binary one is taken.
  if (exists(mb)) return read(mb, Form::Binary);
  if (exists(mz)) return read(mz, Form::NamedText);
  return refuse(err::kMatrixFileNameForm);
}

}  // namespace velor::mfile
