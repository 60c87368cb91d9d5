/*
 * Exercises the encoders, decoders and selection rules of the matrix file format entirely in
 * memory, with no file on disk. Images with chosen bit patterns go through encode and decode and
 * are compared bit for bit, while separate tests pin the exact bytes, so a matching mistake in
 * both directions would still show. Damaged inputs are made by altering files that encode
 * produced, at fixed offsets that depend on those pinned layouts. The choice rules run from a
 * table in which a set of names stands for the directory, and the record framing is tested on its
 * own at the end.
 */
#include "matrix/matrix_file_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace velor::mfile {
namespace {

// Copies the pattern itself, where a cast would convert the integer's value: 0x3F800000 becomes
// 1.0f, not about 1.07e9.
float fromBits(uint32_t b) {
  float v;
  std::memcpy(&v, &b, 4);
  return v;
}
uint32_t bitsOf(float v) {
  uint32_t b;
  std::memcpy(&b, &v, 4);
  return b;
}

// Values whose bits are easy to lose: signed zero, the smallest subnormal,
// the float extremes, infinities, NaNs with payloads (quiet and signalling).
const std::vector<uint32_t> kAwkwardBits = {
    0x00000000, 0x80000000, 0x00000001, 0x807FFFFF, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000,
    0xFF800000, 0x7FC00001, 0x7F800001, 0xFFA5A5A5, 0x3F800000, 0x40490FDB, 0xBDCCCCCD,
};

// Fills the values with the awkward patterns first and then with a ramp, so what an image covers
// depends on its size: 1 x 1 holds just positive zero, while 5 x 3 has 15 values and so holds all
// 14 patterns plus one ramp value, -2.986.
MatrixImage makeImage(std::string name, int rows, int cols, int attr) {
  MatrixImage m;
  m.name = std::move(name);
  // The resize pads and also cuts: "Kmat" gains six blanks, and a name over 10 characters would
  // lose its tail.
  m.name.resize(kNameChars, ' ');
  m.rows = rows;
  m.cols = cols;
  m.attr = attr;
  for (int k = 0; k < rows * cols; ++k)
    m.values.push_back(fromBits(k < static_cast<int>(kAwkwardBits.size()) ? kAwkwardBits[k]
                                                                          : bitsOf(0.001f * k - 3.0f)));
  return m;
}

TEST(MatrixFileFormat, EveryFormRoundTripsBitsSizesAndAttributes) {
  struct Case {
    Form form;
    int rows, cols;
  };
  // The row counts are picked around the 4 doubles on a text line: 3 leaves a line short, 4 fills
  // one exactly, 5 and 9 spill a single value onto a further line. 127 is the largest size
  // allowed.
  const Case cases[] = {
      {Form::Binary, 1, 1},     {Form::Binary, 5, 3},     {Form::Binary, 127, 127},
      {Form::NamedText, 1, 1},  {Form::NamedText, 3, 1},  {Form::NamedText, 5, 3},
      {Form::NamedText, 127, 127}, {Form::ShortText, 4, 2}, {Form::ShortText, 9, 5},
      {Form::ShortText, 127, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.form) << " " << c.rows << "x" << c.cols);
    // The attribute is nonzero so that a form which drops it can be told from one which keeps it.
    MatrixImage in = makeImage("Kmat", c.rows, c.cols, 0x44);
    MatrixImage out;
    std::string why;
    ASSERT_TRUE(decode(c.form, encode(c.form, in), out, &why)) << why;
    EXPECT_EQ(out.rows, c.rows);
    EXPECT_EQ(out.cols, c.cols);
    ASSERT_EQ(out.values.size(), in.values.size());
    // Compared as bits because float comparison would fail on equal NaNs and would pass if -0 came
    // back as +0.
    for (size_t k = 0; k < in.values.size(); ++k)
      ASSERT_EQ(bitsOf(out.values[k]), bitsOf(in.values[k])) << "value " << k;
    if (c.form == Form::ShortText) {
      EXPECT_EQ(out.name, "Kmat");
      EXPECT_EQ(out.attr, 0);  // the short-name form carries no attribute
    } else {
      EXPECT_EQ(out.name, "Kmat      ");
      EXPECT_EQ(out.attr, 0x44);
    }
  }
}

TEST(MatrixFileFormat, LayoutsAreExact) {
  // One column of three values fits on a single text line, and 1, -2 and 0 have bit patterns that
  // are easy to check by eye as floats and as doubles.
  MatrixImage m;
  m.name = "K         ";
  m.rows = 3;
  m.cols = 1;
  m.attr = 64;
  m.values = {1.0f, -2.0f, 0.0f};
  // A 3 x 1 matrix in the named text form: a header and one value line.
  EXPECT_EQ(encode(Form::NamedText, m),
            "       3   1  64  K         \n"
            "  3FF0000000000000  C000000000000000  0000000000000000\n");
  EXPECT_EQ(encode(Form::ShortText, m),
            "K      3   1\n"
            "  3FF0000000000000  C000000000000000  0000000000000000\n");
  // Every column starts a new line; five rows take two lines per column.
  MatrixImage w = makeImage("W", 5, 2, 0);
  std::string text = encode(Form::NamedText, w);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 2 * 2);

  // Binary: 16-byte record, then the values, each framed by its length.
  const std::string b = encode(Form::Binary, m);
  ASSERT_EQ(b.size(), 4 + 16 + 4 + 4 + 12 + 4);
  // Covers the leading marker (16), rows 3, columns 1, attribute 64 and the first two name
  // characters, which shows the low byte of each integer comes first.
  const unsigned char expectHead[] = {16, 0, 0, 0, 3, 0, 1, 0, 64, 0, 'K', ' '};
  EXPECT_EQ(0, std::memcmp(b.data(), expectHead, sizeof expectHead));
  // The second record begins at byte 24, after 4 + 16 + 4 bytes of the first. Its marker is 12,
  // for three 4-byte floats, and stands on both sides of the values.
  const unsigned char expectData[] = {12, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0, 12, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(b.data() + 24, expectData, sizeof expectData));
}

TEST(MatrixFileFormat, ShortNameFormReadsFloatFieldsOfOtherPrograms) {
  // A 10 x 2 matrix as 9-character float fields, eight per line.
  std::string file = "AB    10   2\n";
  std::vector<float> expect;
  // Builds the file by hand, since encode writes just the 18-character double fields and cannot
  // produce this layout.
  for (int c = 0; c < 2; ++c) {
    std::string line;
    for (int r = 0; r < 10; ++r) {
      float v = static_cast<float>(c * 10 + r) + 0.25f;
      expect.push_back(v);
      char field[16];
      // Eight hexadecimal digits are right-aligned in 9 columns, so the first value ends in column
      // 9. That is what tells these fields from doubles, whose first value ends in column 18.
      std::snprintf(field, sizeof field, "%9X", bitsOf(v));
      line += field;
      // A line ends after its eighth field or at the last row, so each column takes a line of 8
      // fields and one of 2, and the next column starts on a new line.
      if (r % 8 == 7 || r == 9) {
        file += line + "\n";
        line.clear();
      }
    }
  }
  MatrixImage out;
  std::string why;
  ASSERT_TRUE(decode(Form::ShortText, file, out, &why)) << why;
  EXPECT_EQ(out.name, "AB  ");
  EXPECT_EQ(out.rows, 10);
  EXPECT_EQ(out.cols, 2);
  EXPECT_EQ(out.values, expect);
  // Leading zeros may be left out, and lower-case digits are read.
  ASSERT_TRUE(decode(Form::ShortText, "X      1   2\n        0\n 3f800000\n", out, &why)) << why;
  // With one row, each of the two columns has a line to itself, which is why the two values are on
  // separate lines.
  EXPECT_EQ(out.values, (std::vector<float>{0.0f, 1.0f}));
}

TEST(MatrixFileFormat, DoublesNarrowToTheNearestFloat) {
  // 0.1 as a double is not a float; it is read as the nearest float.
  MatrixImage out;
  std::string why;
  // The header stops right after the V: the blanks that pad the name to 10 characters may be
  // missing from the file.
  ASSERT_TRUE(decode(Form::NamedText, "       1   1   0  V\n  3FB999999999999A\n", out, &why)) << why;
  EXPECT_EQ(out.values[0], 0.1f);
  uint32_t f = 0;
  EXPECT_FALSE(doubleBitsToFloatBits(0x7E37E43C8800759Cull, f));  // 1e300
  EXPECT_TRUE(doubleBitsToFloatBits(0x7FF0000000000000ull, f));   // infinity is a float
  EXPECT_EQ(f, 0x7F800000u);
  // The payload is in the lowest bit of the double, which a float's 23 fraction bits cannot hold.
  // Merely dropping the low bits would leave a zero fraction, which is infinity.
  EXPECT_TRUE(doubleBitsToFloatBits(0x7FF0000000000001ull, f));   // a NaN stays a NaN
  EXPECT_TRUE(std::isnan(fromBits(f)));
}

TEST(MatrixFileFormat, DamagedFilesAreRefused) {
  MatrixImage k = makeImage("K", 3, 2, 2);
  const std::string bin = encode(Form::Binary, k);
  const std::string named = encode(Form::NamedText, k);
  const std::string shortText = encode(Form::ShortText, k);
  // Both helpers take the string by value, so the good files stay intact for the next case.
  // Patching keeps the length and all later offsets, while inserting shifts what follows.
  auto patched = [](std::string s, size_t at, std::string_view with) { return s.replace(at, with.size(), with); };
  auto inserted = [](std::string s, size_t at, std::string_view what) { return s.insert(at, what); };
  // Gives the low byte first, as the header stores it: 300 becomes 2C 01 and -1 becomes FF FF.
  auto le16 = [](int v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  struct Case {
    const char* what;
    Form form;
    std::string file;
  };
  // In the binary file the leading marker puts rows at byte 4, columns at 6, the attribute at 8,
  // the first trailing marker at 20 and the second record at 24. In the named text, rows are at 4,
  // columns at 8, the name at 18 to 27 and the line end at 28. Values start at 29 with two blanks,
  // so 29 + 2 is the first digit. A change to either layout moves these offsets.
  const Case cases[] = {
      {"empty binary file", Form::Binary, ""},
      {"binary cut by one byte", Form::Binary, bin.substr(0, bin.size() - 1)},
      {"binary without record 2", Form::Binary, bin.substr(0, 24)},
      {"binary with a byte after the records", Form::Binary, bin + "x"},
      {"binary trailing marker disagrees", Form::Binary, patched(bin, 20, std::string("\x11\0\0\0", 4))},
      {"binary leading marker too long", Form::Binary, patched(bin, 0, std::string("\xFF\xFF\0\0", 4))},
      {"binary header of 15 bytes", Form::Binary,
       [&] {
         // Both records are framed correctly, so the refusal has to come from the check of the
         // header and not from the markers.
         std::string s;
         appendRecord(s, std::string(15, '\0'));
         appendRecord(s, std::string(24, '\0'));
         return s;
       }()},
      {"binary rows 0", Form::Binary, patched(bin, 4, le16(0))},
      {"binary rows 128", Form::Binary, patched(bin, 4, le16(128))},
      {"binary columns -1", Form::Binary, patched(bin, 6, le16(-1))},
      {"binary attribute 300", Form::Binary, patched(bin, 8, le16(300))},
      {"binary rows disagree with the values", Form::Binary, patched(bin, 4, le16(4))},
      {"empty text file", Form::NamedText, ""},
      {"header rows not a number", Form::NamedText, patched(named, 4, "   x")},
      {"header rows 0", Form::NamedText, patched(named, 4, "   0")},
      {"header columns 128", Form::NamedText, patched(named, 8, " 128")},
      {"header text after the name", Form::NamedText, inserted(named, 28, "  junk")},
      {"header without its leading blanks", Form::NamedText, patched(named, 0, "xx")},
      // Written back, a carriage return in the name's last column would end
      // the line and the name would come back with a blank there.
      {"header name ending in a carriage return", Form::NamedText, inserted(patched(named, 27, "\r"), 28, " ")},
      {"header name ending in a carriage return, then CR LF", Form::NamedText,
       inserted(patched(named, 27, "\r"), 28, "\r")},
      {"value with a non-hexadecimal digit", Form::NamedText, patched(named, 29 + 2, "G")},
      {"value with an inner blank", Form::NamedText, patched(named, 29 + 6, " ")},
      {"values cut short", Form::NamedText, named.substr(0, named.size() - 20)},
      {"a column line missing", Form::NamedText, named.substr(0, named.find('\n', 29) + 1)},
      {"an extra value on a line", Form::NamedText, inserted(named, named.find('\n', 29), "  3FF0000000000000")},
      {"text after the matrix", Form::NamedText, named + "  3FF0000000000000\n"},
      {"a value beyond the float range", Form::NamedText, patched(named, 29 + 2, "7E37E43C8800759C")},
      {"short-name file with only a header", Form::ShortText, "K      3   2\n"},
      {"short-name first value ends in column 10", Form::ShortText, "K      1   1\n  3F800000\n"},
      {"short-name float field of 9 digits", Form::ShortText, "K      1   2\n        0\n13F800000\n"},
      {"short-name header with text after the columns", Form::ShortText, "K      1   1   5\n 3F800000\n"},
      {"short-name values cut short", Form::ShortText, shortText.substr(0, shortText.size() - 30)},
  };
  for (const Case& c : cases) {
    // Made afresh for each case, so a change left by one refusal cannot hide or cause a failure in
    // the next.
    MatrixImage out = makeImage("untouched", 1, 1, 7);
    std::string why;
    EXPECT_FALSE(decode(c.form, c.file, out, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(out.name, "untouched ") << c.what;  // nothing is taken from a refused file
  }
}

// The file-and-form choice of readfile and writefile.
TEST(MatrixFileChoice, RulesAsATable) {
  using A = Choice::Action;
  // For a refusal just the error is compared, and path, form and mayReplace are fillers in those
  // rows.
  struct Case {
    bool writing, slash;
    const char* N;
    const char* F;
    bool matrixExists;
    std::set<std::string> files;
    A action;
    int error;
    const char* path;
    Form form;
    bool mayReplace;
  };
  const Form B = Form::Binary, T = Form::NamedText, S = Form::ShortText;
  // A file name ending in ._mb gives the binary form even with a slash; otherwise the slash gives
  // the short-name form. Replacing is allowed solely for a slash write without a file name, where
  // the path is the first four characters of N. With a slash, readfile reads an existing file,
  // else writes the matrix if there is one, else refuses with 75.
  const Case cases[] = {
      // writefile
      {true, false, "K", "", true, {}, A::Write, 0, "K._mb", B, false},
      {true, false, "K", "", true, {"K._mb"}, A::Refuse, 72, "", B, false},   // the second writefile K
      {true, false, "K", "", true, {"K._mz"}, A::Refuse, 72, "", B, false},
      {true, false, "K", "", false, {}, A::Refuse, 75, "", B, false},
      {true, false, "K", "k.dat", true, {}, A::Write, 0, "k.dat", T, false},  // named text form
      {true, false, "K", "k._mb", true, {}, A::Write, 0, "k._mb", B, false},
      {true, false, "K", "k.dat", true, {"k.dat"}, A::Refuse, 71, "", B, false},
      {true, true, "K", "k.dat", true, {}, A::Write, 0, "k.dat", S, false},
      {true, true, "K", "k._mb", true, {}, A::Write, 0, "k._mb", B, false},
      {true, true, "LONGNAME", "", true, {"LONG"}, A::Write, 0, "LONG", S, true},  // overwritten
      {true, true, "K", "", false, {}, A::Refuse, 75, "", B, false},
      // readfile
      {false, false, "K", "", true, {"K._mb"}, A::Read, 0, "K._mb", B, false},
      {false, false, "K", "", true, {"K._mb", "K._mz"}, A::Read, 0, "K._mb", B, false},
      {false, false, "K", "", false, {"K._mz"}, A::Read, 0, "K._mz", T, false},  // only K._mz
      {false, false, "K", "", true, {}, A::Refuse, 74, "", B, false},
      {false, false, "K", "k.dat", true, {"k.dat"}, A::Refuse, 74, "", B, false},  // neither ._mb nor ._mz
      {false, false, "K", "k._mz", true, {"k._mz"}, A::Read, 0, "k._mz", T, false},
      {false, false, "K", "k._mb", true, {}, A::Refuse, 70, "", B, false},
      {false, false, "K", "k._mz", false, {}, A::Refuse, 70, "", B, false},
      {false, true, "K", "k.dat", false, {"k.dat"}, A::Read, 0, "k.dat", S, false},
      {false, true, "K", "k.dat", true, {}, A::Write, 0, "k.dat", S, false},  // readfile/ writes
      {false, true, "K", "k._mb", true, {}, A::Write, 0, "k._mb", B, false},
      {false, true, "K", "k.dat", false, {}, A::Refuse, 75, "", B, false},
      {false, true, "LONGNAME", "", true, {"LONG"}, A::Read, 0, "LONG", S, false},
      {false, true, "AB", "", true, {}, A::Write, 0, "AB", S, true},
      {false, true, "AB", "", false, {}, A::Refuse, 75, "", B, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.writing ? "writefile" : "readfile") << (c.slash ? "/ " : " ") << c.N
                                    << " " << c.F);
    // The row's own set answers whether a file exists, so the result does not depend on the
    // working directory.
    Choice got = chooseFile(c.writing, c.slash, c.N, c.F, c.matrixExists,
                            [&](const std::string& p) { return c.files.count(p) > 0; });
    EXPECT_EQ(got.action, c.action);
    if (c.action == A::Refuse) {
      EXPECT_EQ(got.error, c.error);
    } else {
      EXPECT_EQ(got.path, c.path);
      EXPECT_EQ(got.form, c.form);
      EXPECT_EQ(got.mayReplace, c.mayReplace);
    }
  }
}

TEST(MatrixFileFormat, RecordFramingChecksBothMarkers) {
  std::string file;
  // "abc" takes 4 + 3 + 4 = 11 bytes, which puts its trailing marker at byte 7. The empty record
  // adds two zero markers and nothing between them.
  appendRecord(file, "abc");
  appendRecord(file, "");
  // The views own no bytes, so file must stay alive and unmodified while they are read.
  std::vector<std::string_view> rec;
  std::string why;
  ASSERT_TRUE(splitRecords(file, 2, rec, &why)) << why;
  EXPECT_EQ(rec[0], "abc");
  EXPECT_EQ(rec[1], "");
  EXPECT_EQ(file.substr(0, 4), std::string("\x03\0\0\0", 4));
  EXPECT_EQ(file.substr(7, 4), std::string("\x03\0\0\0", 4));
  // After two records no bytes are left for a third marker, so asking for too many records fails
  // just as asking for too few does.
  EXPECT_FALSE(splitRecords(file, 3, rec, &why));
  EXPECT_FALSE(splitRecords(file, 1, rec, &why));  // bytes follow the last record
}

}  // namespace
}  // namespace velor::mfile
