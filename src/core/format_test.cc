#include "core/format.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace velor::fmt {
namespace {

// One row: a layout, its items and the records expected, joined by '\n'.
struct Row {
  std::string layout;
  std::vector<Arg> args;
  std::string expected;
};

void checkRows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    EXPECT_EQ(format(r.layout, std::span<const Arg>(r.args)), r.expected)
        << "layout " << r.layout;
  }
}

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FormatInteger, WidthsSignsMinimumDigitsAndOverflow) {
  checkRows({
      {"(I5)", {42}, "   42"},
      {"(I5)", {-42}, "  -42"},
      {"(I3)", {-99}, "-99"},
      {"(I3)", {-100}, "***"},
      {"(I3)", {1234}, "***"},
      {"(I5.3)", {7}, "  007"},
      {"(I5.3)", {-7}, " -007"},
      {"(I2.2)", {5}, "05"},
      {"(I3.2)", {123}, "123"},
      {"(I3.0)", {0}, "   "},  // Iw.0 of zero is all blanks
      {"(I3.0)", {5}, "  5"},
      {"(I3)", {0}, "  0"},
      {"(I0)", {-123}, "-123"},
      {"(I20)", {std::numeric_limits<int64_t>::min()}, "-9223372036854775808"},
      {"(SP,I4,SS,I3)", {5, 6}, "  +5  6"},
      {"(i4)", {12}, "  12"},  // descriptor letters in either case
      {"(I4,I4)", {size_t{12}, short{-3}}, "  12  -3"},
  });
}

TEST(FormatInteger, OtherKindsOfItem) {
  checkRows({
      {"(I5)", {3.99}, "    3"},  // reals truncate toward zero
      {"(I5)", {-3.99}, "   -3"},
      {"(I5)", {2.5f}, "    2"},
      {"(I5)", {1e30}, "*****"},
      {"(I5)", {kNaN}, "*****"},
      {"(I5)", {"abc"}, "*****"},  // text cannot be an integer
  });
}

TEST(FormatFixed, RoundingAndOptionalLeadingZero) {
  checkRows({
      {"(F5.2)", {3.14159}, " 3.14"},
      {"(F12.9)", {-0.5}, "-0.500000000"},
      {"(F11.9)", {-0.5}, "-.500000000"},  // one column short: the zero goes
      {"(F10.9)", {-0.5}, "**********"},
      {"(F4.2)", {0.5}, "0.50"},
      {"(F3.2)", {0.5}, ".50"},
      {"(F5.0)", {2.0}, "   2."},
      {"(F5.0)", {0.3}, "   0."},
      {"(F5.1)", {123.45}, "123.5"},  // 123.45 is stored slightly above
      {"(F4.2)", {2.675}, "2.67"},    // 2.675 is stored slightly below
      {"(F4.2)", {0.125}, "0.12"},    // exact tie: to even
      {"(F4.2)", {0.375}, "0.38"},
      {"(F4.1)", {123.4}, "****"},
      {"(F8.2)", {1e10}, "********"},
      {"(F6.2)", {-9.999}, "-10.00"},
      {"(F0.3)", {2.5}, "2.500"},
      {"(F0.3)", {0.5}, ".500"},
      {"(F2.0)", {0.0}, "0."},
      {"(F1.0)", {0.0}, "*"},  // a lone point is not a number
      {"(F10.7)", {0.1f}, " 0.1000000"},
      {"(F12.10)", {0.1f}, "0.1000000015"},  // the float's own value, exactly
      {"(F6.2)", {5}, "  5.00"},             // an integer as its value
      {"(F6.2)", {"x"}, "******"},
      {"(F25.1)", {1e20}, "  100000000000000000000.0"},
  });
}

TEST(FormatFixed, NegativeZeroKeepsItsSign) {
  // A negative value that rounds to zero keeps the minus sign, and so does
  // an exact negative zero.
  checkRows({
      {"(F5.2)", {-0.001}, "-0.00"},
      {"(F4.2)", {-0.001}, "-.00"},
      {"(F5.2)", {-0.0}, "-0.00"},
      {"(F5.2)", {0.001}, " 0.00"},
  });
}

TEST(FormatFixed, ScaleFactorMultipliesTheValue) {
  checkRows({
      {"(1P,F8.2)", {1.5}, "   15.00"},
      {"(2PF8.2)", {0.01234}, "    1.23"},
      {"(-1P,F8.3)", {1.5}, "   0.150"},
      {"(-2P,F6.0)", {149.5}, "    1."},
      {"(-3P,F6.0)", {500.0}, "    0."},  // 0.5 exactly: tie to even
      {"(-3P,F6.0)", {501.0}, "    1."},
      {"(-1P,F6.0)", {96.0}, "   10."},
  });
}

TEST(FormatExpo, StandardForms) {
  checkRows({
      {"(E14.7)", {1.0}, " 0.1000000E+01"},
      {"(1P,E11.4)", {1.0}, " 1.0000E+00"},
      {"(1PE11.4)", {1.0}, " 1.0000E+00"},
      {"(E9.3)", {0.5}, "0.500E+00"},
      {"(E8.3)", {0.5}, ".500E+00"},
      {"(E7.3)", {0.5}, "*******"},
      {"(E10.3)", {-0.5}, "-0.500E+00"},
      {"(E11.4)", {0.0}, " 0.0000E+00"},
      {"(1P,E11.4)", {0.0}, " 0.0000E+00"},
      {"(1P,E11.4)", {-0.0}, "-0.0000E+00"},
      {"(1PE11.4)", {9.99996}, " 1.0000E+01"},
      {"(1PE11.4)", {-123.456}, "-1.2346E+02"},
      {"(E14.7)", {1e-100}, " 0.1000000E-99"},
      {"(E14.7)", {1e100}, " 0.1000000+101"},  // three-digit exponent: no letter
      {"(E14.7)", {1e-101}, " 0.1000000-100"},
      {"(E12.4E3)", {1.0}, " 0.1000E+001"},
      {"(E10.4E1)", {1e10}, "**********"},
      {"(D12.4)", {1.0}, "  0.1000D+01"},
      {"(E10.3)", {5}, " 0.500E+01"},
      {"(E16.9)", {0.1f}, " 0.100000001E+00"},
      {"(2PE12.4)", {1234.5}, "  12.345E+02"},
      {"(-1PE12.4)", {1234.5}, "  0.0123E+05"},
      {"(5PE12.4)", {1.0}, "  10000.E-04"},
      {"(6PE12.4)", {1.0}, "************"},  // no digit would be left
      {"(E10.3)", {"t"}, "**********"},
      {"(E12.4)", {std::numeric_limits<double>::denorm_min()}, "  0.4941-323"},
      {"(1PE12.5)", {std::numeric_limits<double>::max()}, " 1.79769+308"},
      {"(E12.4)", {std::numeric_limits<double>::max()}, "  0.1798+309"},
      {"(1P,E10.0)", {1.0}, "    1.E+00"},
      {"(G12.4E3)", {1e10}, " 0.1000E+011"},
  });
}

TEST(FormatScale, PersistsThroughTheLayoutAndReversion) {
  checkRows({
      {"(1P,E11.4,E11.4)", {1.0, 2.0}, " 1.0000E+00 2.0000E+00"},
      {"(1P,E11.4,F8.3)", {1.0, 1.5}, " 1.0000E+00  15.000"},
      {"(1PE11.4,0PF8.3)", {1.0, 1.5}, " 1.0000E+00   1.500"},
      // the scale factor set before the end still holds after reverting
      {"(E11.4,1P)", {1.0, 1.0}, " 0.1000E+01\n 1.0000E+00"},
  });
}

TEST(FormatGeneral, FixedInRangeExponentOutside) {
  checkRows({
      {"(G12.4)", {1.0}, "   1.000    "},
      {"(G12.4)", {123.4}, "   123.4    "},
      {"(G12.4)", {12346.0}, "  0.1235E+05"},
      {"(G12.4)", {0.05}, "  0.5000E-01"},
      {"(G12.4)", {0.0}, "   0.000    "},
      {"(G8.2)", {5}, "       5"},
  });
}

TEST(FormatSpecialValues, InfinityAndNaN) {
  checkRows({
      {"(F8.2)", {kNaN}, "     NaN"},
      {"(E10.3)", {kNaN}, "       NaN"},
      {"(F2.0)", {kNaN}, "**"},
      {"(F8.2)", {kInf}, "Infinity"},
      {"(F7.2)", {kInf}, "    Inf"},
      {"(F8.2)", {-kInf}, "    -Inf"},
      {"(F9.2)", {-kInf}, "-Infinity"},
      {"(F3.0)", {kInf}, "Inf"},
      {"(F3.0)", {-kInf}, "***"},
      {"(F2.0)", {kInf}, "**"},
      {"(1PE11.4)", {-kInf}, "  -Infinity"},
  });
}

TEST(FormatText, AlphaFields) {
  checkRows({
      {"(A)", {"hello"}, "hello"},
      {"(A3)", {"hello"}, "hel"},  // leftmost w characters
      {"(A8)", {"hello"}, "   hello"},
      {"(A5)", {"hello"}, "hello"},
      {"(1X,A)", {"x"}, " x"},
      {"(A)", {""}, ""},
      {"(A,A)", {"ab", std::string("cd")}, "abcd"},
      {"(A5)", {42}, "   42"},  // numbers as their decimal text
      {"(A)", {1.5}, "1.5"},
      {"(A)", {0.1f}, "0.1"},
  });
}

TEST(FormatHex, BitPatterns) {
  checkRows({
      {"(Z8)", {1.0f}, "3F800000"},
      {"(Z8)", {-1.0f}, "BF800000"},
      {"(Z16)", {1.0}, "3FF0000000000000"},
      {"(Z8)", {-1}, "FFFFFFFF"},
      {"(Z4)", {255}, "  FF"},
      {"(Z4.4)", {255}, "00FF"},
      {"(Z2)", {4096}, "**"},
      {"(Z17)", {int64_t{5000000000}}, "        12A05F200"},
      {"(Z16)", {int64_t{-5000000000}}, "FFFFFFFED5FA0E00"},
      {"(Z0)", {10}, "A"},
      {"(Z4)", {"ab"}, "****"},
  });
}

TEST(FormatLiterals, QuotesHollerithBlanksAndSkips) {
  checkRows({
      {"(1X,'It''s',2X,\"say \"\"hi\"\"\")", {}, " It's  say \"hi\""},
      {"(24H Determinant of Matrix =,F12.8,1HE,I3.2)", {0.5, 5},
       " Determinant of Matrix =  0.50000000E 05"},
      {"(' A' , 3 ( I3 ) )", {1, 2, 3}, " A  1  2  3"},
      {"('a ( b, c)',I2)", {5}, "a ( b, c) 5"},
      {"(2'ab',X,'c')", {}, "abab c"},
      {"(3X)", {}, "   "},
      {"('abcdef',TL3,'X',T2,'Y',TR1,'Z')", {}, "aYcZef"},
      {"('x',T6,'y')", {}, "x    y"},
  });
}

TEST(FormatRecords, SlashesMakeRecords) {
  checkRows({
      {"(I3/I3)", {1, 2}, "  1\n  2"},
      {"(I3//I3)", {1, 2}, "  1\n\n  2"},
      {"('a',2/'b')", {}, "a\n\nb"},
      {"(I3/)", {1}, "  1\n"},
      {"(/)", {}, "\n"},
      {"()", {}, ""},
  });
  EXPECT_EQ(records("(I3/)", 1), (std::vector<std::string>{"  1", ""}));
}

TEST(FormatRecords, OutputStopsAtTheFirstDataDescriptorWithoutAnItem) {
  checkRows({
      {"(I3,' and ',I3,' end')", {1}, "  1 and "},
      {"(I3,' and ',I3,' end')", {1, 2}, "  1 and   2 end"},
      {"(I3,' end')", {}, ""},
      {"('x=',I3,:,' tail')", {1}, "x=  1"},
      {"('x=',I3,:,' tail')", {1, 2}, "x=  1 tail\nx=  2"},
      {"('only text')", {1, 2}, "only text"},  // no data descriptor: items unused
      {"(2X,3I3)", {1}, "    1"},
  });
}

TEST(FormatRecords, RepeatsAndNestedGroups) {
  checkRows({
      {"(3F6.2)", {1.0, 2.0, 3.0}, "  1.00  2.00  3.00"},
      {"(3(I2,1X))", {1, 2, 3}, " 1  2  3 "},
      {"(2(I1,2(I2)))", {1, 2, 3, 4, 5, 6}, "1 2 34 5 6"},
      {"(1X,2I4,1X,1P,6E11.4)", {3, 7, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0},
       "    3   7  1.0000E+00 2.0000E+00 3.0000E+00 4.0000E+00 5.0000E+00 6.0000E+00"},
  });
}

TEST(FormatRecords, ReversionToTheLastTopLevelGroup) {
  const std::string rowOf = " 0.1000000E+01 0.2000000E+01 0.3000000E+01 0.4000000E+01 0.5000000E+01";
  const std::string rowTwo = " 0.6000000E+01 0.7000000E+01 0.8000000E+01 0.9000000E+01 0.1000000E+02";
  checkRows({
      // no group: the whole layout again on a new record
      {"(1X,I3,2X,5E14.7)",
       {1, 1.0, 2.0, 3.0, 4.0, 5.0, 2, 6.0, 7.0, 8.0, 9.0, 10.0},
       "   1  " + rowOf + "\n   2  " + rowTwo},
      // a 13th item: blanks before the data descriptor still appear
      {"(1X,I3,2X,5E14.7)",
       {1, 1.0, 2.0, 3.0, 4.0, 5.0, 2, 6.0, 7.0, 8.0, 9.0, 10.0, 3},
       "   1  " + rowOf + "\n   2  " + rowTwo + "\n   3  "},
      {"(' A',3(I3)/(10X,3I3))", {1, 2, 3, 4, 5, 6, 7, 8, 9},
       " A  1  2  3\n            4  5  6\n            7  8  9"},
      {"(' A',3(I3)/(10X,3I3))", {1, 2, 3, 4}, " A  1  2  3\n            4"},
      // the slash and the blanks are output until I3 needs an item
      {"(' A',3(I3)/(10X,3I3))", {1, 2, 3}, " A  1  2  3\n          "},
      // the group repeats with its count; the 1X before it is not repeated
      {"(1X,2(I2,3(I1)),I3)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       "  1234 5678  9\n 1234 5678  9"},
      {"(1X,2(I2,3(I1)),I3)", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4}, "  1234 5678  9\n 1234"},
      {"(' No VELOR.HLP file. Error_Code =',6I5/(32X,6I5))", {11, 12},
       " No VELOR.HLP file. Error_Code =   11   12"},
  });
}

TEST(FormatRunTime, AssembledLayouts) {
  int m = 3;
  EXPECT_EQ(format("(I" + std::to_string(m) + ")", 42), " 42");
  EXPECT_EQ(format("(F" + std::to_string(5) + ".0)", 12.0), "  12.");
  // a row format built piece by piece, with blank columns for absent values
  std::string layout = "(1X,I3,2X,1P";
  for (bool given : {true, false, true}) layout += given ? ",E11.4" : ",11X  ";
  layout += ")";
  EXPECT_EQ(format(layout, 5, 1.0, 2.0),
            "   5   1.0000E+00" + std::string(11, ' ') + " 2.0000E+00");
  std::string fixed = "(1X,I3,1X,8F9.0)";
  fixed[14] = '3';
  EXPECT_EQ(format(fixed, 1, 1.5, -2.25), "   1     1.500   -2.250");
  std::string row = "(1X,I3,";
  for (const char* piece : {"E12.5,", "12X,  ", "F12.3,"}) row += piece;
  row.back() = ')';
  EXPECT_EQ(format(row, 9, 1.0, 2.0), "   9 0.10000E+01" + std::string(12, ' ') + "       2.000");
}

TEST(FormatErrors, BadLayoutsGiveOneRecordNamingThem) {
  for (std::string bad :
       {"(I3", "I3)", "(Q3)", "(F5)", "(E0.3)", "((I3)", "(3)", "(I3,,I3)", "(,I3)", "(I3,)",
        "('abc)", "(0I3)", "(5Habc)", "", "   ", "(A0)", "(X5)", "(I3)x", "(2P)(I3)", "(+I3)",
        "(3:)", "(I99999)", "(F9.2.1)", "(E10.3E0)", "(BX)", "(T0)", "(3T5)"}) {
    EXPECT_EQ(records(bad, 1), std::vector<std::string>{"*** bad format: " + bad})
        << "layout [" << bad << "]";
  }
  std::string deep = std::string(40, '(') + "I3" + std::string(40, ')');
  EXPECT_EQ(records(deep, 1).at(0).rfind("*** bad format: ", 0), 0u);
  std::string nested = std::string(20, '(') + "I3" + std::string(20, ')');
  EXPECT_EQ(format(nested, 1), "  1");
}

TEST(FormatCache, RepeatedAndEvictedLayoutsStayCorrect) {
  EXPECT_EQ(format("(I4)", 1), "   1");
  EXPECT_EQ(format("(I4)", 22), "  22");
  // more distinct layouts than the cache holds, then the first one again
  for (int w = 1; w <= 600; ++w) {
    std::string layout = "(I" + std::to_string(w) + ")";
    ASSERT_EQ(format(layout, 7), std::string(w - 1, ' ') + "7");
  }
  EXPECT_EQ(format("(I4)", 333), " 333");
  EXPECT_EQ(records("(Q)", 1).at(0), "*** bad format: (Q)");
  EXPECT_EQ(records("(Q)", 1).at(0), "*** bad format: (Q)");
}

TEST(FormatRecordSet, SetsAliveTogetherAndOneAfterAnotherKeepTheirOwnRecords) {
  // A set made while another is read (a report line that pauses and
  // reports) and sets made after one is gone (its buffer used again, after
  // a large one too) each hold exactly their records.
  const Arg outerArgs[] = {1, 2, 3};
  RecordSet outer("(I3,' of three')", outerArgs);
  std::vector<std::string> seen;
  for (std::string_view r : outer) {
    const Arg inner[] = {static_cast<int>(r.size())};
    RecordSet nested("('len',I4/'second')", inner);
    ASSERT_EQ(nested.size(), 2u);
    seen.push_back(std::string(r) + "|" + std::string(nested[0]) + "|" + std::string(nested[1]));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"  1 of three|len  12|second", "  2 of three|len  12|second",
                                            "  3 of three|len  12|second"}));
  {
    RecordSet big("(9000('wide'),/2000('x'))", std::span<const Arg>());
    EXPECT_EQ(big[0].size(), 36000u);
  }
  for (int n = 0; n < 3; ++n) {
    const Arg a[] = {n};
    RecordSet small("(I2/)", a);
    ASSERT_EQ(small.size(), 2u) << n;
    EXPECT_EQ(small[0], std::string(" ") + std::to_string(n)) << n;
    EXPECT_EQ(small[1], "") << n;
    EXPECT_EQ(small.text(), std::string(" ") + std::to_string(n)) << n;
  }
  RecordSet bad("(Q)", std::span<const Arg>());
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0], "*** bad format: (Q)");
}

TEST(FormatRobustness, HostileLayoutsAreBounded) {
  auto start = std::chrono::steady_clock::now();
  auto big = records("(32767(32767('x')))");
  size_t total = 0;
  for (auto& r : big) total += r.size();
  EXPECT_LE(total, size_t{5} << 20);
  auto spin = records("(32767(32767(32767(TL1))),I3)", 1);
  EXPECT_EQ(spin.size(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST(FormatRobustness, RandomLayoutsNeverCrash) {
  const std::string alphabet = "()IFEDGAZXPHTLSRB0123456789.,'/:-+ \"x";
  std::mt19937 rng(12345);
  std::vector<Arg> args = {1, -2.5, "txt", 0.1f, int64_t{1} << 40, kNaN};
  for (int n = 0; n < 20000; ++n) {
    std::string layout = "(";
    int len = 1 + static_cast<int>(rng() % 16);
    for (int i = 0; i < len; ++i) layout += alphabet[rng() % alphabet.size()];
    layout += ")";
    auto recs = formatRecords(layout, args);
    ASSERT_FALSE(recs.empty()) << layout;
  }
}

TEST(ReadInteger, Table) {
  struct Case {
    std::string field;
    std::optional<int64_t> value;
  };
  const std::vector<Case> cases = {
      {"2#1011", 11},
      {"16#FF", 255},
      {"16#ff", 255},
      {"8#17", 15},
      {"36#Z", 35},
      {"10#99", 99},
      {"+5", 5},
      {"-17", -17},
      {" 12 ", 12},
      {"1 2", 12},  // blanks are not significant
      {"", 0},      // an empty field reads as zero
      {"   ", 0},
      {"007", 7},
      {"-2#101", -5},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"16#7FFFFFFFFFFFFFFF", std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"16#8000000000000000", std::nullopt},
      {"abc", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"5-3", std::nullopt},
      {"2#", std::nullopt},
      {"2#102", std::nullopt},
      {"2#-101", std::nullopt},
      {"1#0", std::nullopt},
      {"37#1", std::nullopt},
      {"#5", std::nullopt},
      {"2#1#1", std::nullopt},
      {"1.5", std::nullopt},
      {"+", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readInteger(c.field), c.value) << "[" << c.field << "]";
}

TEST(ReadReal, Table) {
  struct Case {
    std::string field;
    std::optional<double> value;
  };
  const std::vector<Case> cases = {
      {"1.5", 1.5},
      {"1.5E3", 1500.0},
      {"1.5e3", 1500.0},
      {"1.5E+03", 1500.0},
      {"1.5D3", 1500.0},
      {"1.5d-3", 0.0015},
      {"1.5+3", 1500.0},  // a bare signed exponent
      {"2.5-1", 0.25},
      {"-.5", -0.5},
      {"5.", 5.0},
      {"+5", 5.0},
      {"1E5", 1e5},
      {" 1 . 5 ", 1.5},
      {"", 0.0},
      {"0.1", 0.1},  // correctly rounded
      {"123456789012345678901234567890", 1.2345678901234568e29},
      {"1e39", 1e39},  // beyond float, fine as a double
      {"1e-400", 0.0},
      {"0.000", 0.0},
      {"1.5.6", std::nullopt},
      {".", std::nullopt},
      {"-.", std::nullopt},
      {"1.5E", std::nullopt},
      {"1.5E+", std::nullopt},
      {"1.5+", std::nullopt},
      {"abc", std::nullopt},
      {"1.5x", std::nullopt},
      {"E5", std::nullopt},
      {"--1", std::nullopt},
      {"1e400", std::nullopt},
      {"1.5E3.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readReal(c.field), c.value) << "[" << c.field << "]";
  EXPECT_TRUE(std::signbit(*readReal("-0.0")));
}

// Plain fields (digits, one point, a sign) take a short way; a blank in the
// field sends the same digits the general way, which must agree to the bit.
TEST(ReadNumbers, PlainFieldsReadAsTheGeneralWayReadsThem) {
  const std::string_view reals[] = {"1.5",  "-1.5", ".5",     "5.",       "-.0",      "0.0",  "+0.25",
                                    "0.1",  "0.3",  "2.675",  "9.999999", "16777217.0", "0.000000000000001",
                                    "123456789012345.", "1234567890123456.", "0.100000001490116",
                                    "3.40282356779733", "0.33333333333333333", "1.5.", "+.", "-"};
  for (std::string_view f : reals) {
    const std::string spaced = " " + std::string(f);
    const auto plain = readReal(f), general = readReal(spaced);
    ASSERT_EQ(plain.has_value(), general.has_value()) << f;
    if (plain) {
      EXPECT_EQ(std::memcmp(&*plain, &*general, sizeof(double)), 0) << f;
      EXPECT_EQ(*plain, std::strtod(std::string(f).c_str(), nullptr)) << f;
    }
  }
  const std::string_view integers[] = {"0",  "+0", "-0", "7", "-32768", "32767", "00012", "123456789012345678",
                                       "1234567890123456789", "-9223372036854775808", "+", "-", "-+5", "5-"};
  for (std::string_view f : integers) EXPECT_EQ(readInteger(f), readInteger(" " + std::string(f))) << f;
}

}  // namespace
}  // namespace velor::fmt
