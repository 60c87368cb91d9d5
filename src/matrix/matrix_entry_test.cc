/*
 * Feeds command text for the matrix commands read and print through a TestSession and checks the
 * stored values, the listed error numbers and the exact printed text. A typical test builds a
 * command string, passes it to run, then reads the library with rowWise and the print file with
 * listedErrors or a text search. Keyboard tests queue their lines with keys first and then call
 * run with an empty string, so the order of these two calls matters. Table-driven tests open a new
 * session for every case, so a matrix left by one case can't affect the next.
 */
#include <gtest/gtest.h>

#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"

namespace velor::testing {
namespace {

using V = std::vector<float>;

// One run of the read command. The matrix must be named A, because the loop below looks up that
// name.
struct ReadCase {
  const char* what;
  const char* commands;
  V expected;               // row by row
  std::vector<int> errors;  // listed by the error menus
};

// Column-wise lines run down a column from their start: "1 2 5.0 6.0" sets (1,2) to 5 and (2,2) to
// 6, and with column 1 holding 1 and 2 the row-wise result is 1 5 2 6. Where a line runs off the
// matrix, 83 is expected without 85, although a later line gives the same element again: the
// faulty line doesn't count as an entry.
const ReadCase kReadCases[] = {
    {"row-wise data lines", "read A(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\n", {1, 2, 3, 4}, {}},
    {"column-wise data lines", "read/c A(2,2)\n 1 2 5.0 6.0\n 1 1 1.0 2.0\nend\n", {1, 5, 2, 6}, {}},
    {"explicit row-wise option", "read/R A(1,3)\n 1 2 8.0 9.0\n 1 1 7.0\n*\n", {7, 8, 9}, {}},
    {"integers are not values: refused, named", "read A(1,1)\n 1 1 5\nend\n", {0}, {152, 84}},
    {"a data line without its leading blank", "read A(1,2)\n1 1 5.0 6.0\n 1 1 1.0 2.0\nend\n", {1, 2}, {153}},
    {"an element entered twice", "read A(1,2)\n 1 1 1.0 2.0\n 1 1 3.0\nend\n", {3, 2}, {85}},
    {"values past the last column", "read A(2,2)\n 1 2 1.0 2.0\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\n",
     {1, 2, 3, 4}, {83}},
    {"row zero", "read A(1,1)\n 0 1 1.0\n 1 1 2.0\nend\n", {2}, {83}},
    {"column-wise past the last row", "read/c A(2,1)\n 2 1 1.0 2.0\n 1 1 1.0 2.0\nend\n", {1, 2}, {83}},
    {"missing and repeated together", "read A(2,2)\n 1 1 1.0\n 1 1 2.0\nend\n", {2, 0, 0, 0}, {84, 85}},
    // A statement after the data ends it and runs as itself: its "+" is not
    // a bad data token.
    {"a statement after the data", "read A(1,2)\n 1 1 1.0 2.0\n A = A + A\n", {2, 4}, {}},
};

TEST(Read, CommandFileDataLines) {
  for (const auto& c : kReadCases) {
    TestSession t;
    t.run(c.commands);
    EXPECT_EQ(rowWise(t.s, "A"), c.expected) << c.what;
    EXPECT_EQ(listedErrors(t.printFile()), c.errors) << c.what;
    std::string why;
    // Checked after faulty input as well, since a read that reports errors must still leave the
    // library's structure intact.
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << c.what << ": " << why;
  }
}

TEST(Read, ReportsMissingAndRepeatedElements) {
  TestSession t;
  // The second line enters (1,2) and (1,3) again, so row 1 is reported with columns 2 and 3. Row 2
  // gets just its first element, which leaves 2 of the 6 elements without data.
  t.run("read A(2,3)\n 1 1 1.0 2.0 3.0\n 1 2 5.0 6.0\n 2 1 4.0\nend\n");
  const std::string p = t.printFile();
  EXPECT_NE(p.find("\n Row| ...Column_locations_of_multiply-defined_data...\n   1   2  3\n"),
            std::string::npos)
      << p;
  EXPECT_NE(p.find(" WARNING: No data entered in    2  elements out of    6  elements."),
            std::string::npos)
      << p;
  // The entry is kept although the command reported faults.
  EXPECT_EQ(rowWise(t.s, "A"), (V{1, 5, 6, 4, 0, 0}));
}

TEST(Read, RepeatedColumnsContinueOnLinesOfTwenty) {
  TestSession t;
  // Every element twice: two passes of two lines of eleven values.
  std::string commands = "read A(1,22)\n";
  // Start 1 covers columns 1 to 11 and start 12 covers 12 to 22. The second pass repeats both
  // lines, so all 22 columns are multiply defined.
  for (int pass = 0; pass < 2; ++pass)
    for (int start : {1, 12}) {
      commands += " 1 " + std::to_string(start);
      for (int k = 0; k < 11; ++k) commands += " 1.0";
      commands += "\n";
    }
  commands += "end\n";
  t.run(commands);
  const std::string p = t.printFile();
  // Both prefixes are five characters wide, which keeps the three-character column numbers
  // aligned. The row number stands on the first line, columns 21 and 22 go to the second.
  std::string first = "   1 ", second = "     ";
  for (int j = 1; j <= 20; ++j) first += fmt::format("(I3)", j);
  for (int j = 21; j <= 22; ++j) second += fmt::format("(I3)", j);
  EXPECT_NE(p.find(first + "\n" + second + "\n"), std::string::npos) << p;
}

TEST(Read, LineWithANameEndsTheDataAndRunsAsACommand) {
  TestSession t;
  // Neither data block has an "end" line: "print A" closes the first and "population" the second.
  // The empty error list below shows that this is a regular way to finish.
  t.run("read A(1,2)\n 1 1 1.0 2.0\nprint A\nread B(1,1)\n 1 1 4.0\npopulation\n");
  EXPECT_EQ(rowWise(t.s, "A"), (V{1, 2}));
  EXPECT_EQ(rowWise(t.s, "B"), (V{4}));
  const std::string p = t.printFile();
  EXPECT_NE(p.find(" print A\n"), std::string::npos);
  EXPECT_NE(p.find(" Matrix Library contains   2 matrices"), std::string::npos) << p;
  EXPECT_TRUE(listedErrors(p).empty()) << p;
}

// A data line's first word is skipped unless it is a command word (in any
// case, with or without an option) or the line is a statement: those end
// the data and run as the next command.
TEST(Read, FirstWordOfADataLineIsSkippedUnlessItIsACommandWord) {
  struct Case {
    const char* what;
    const char* lines;  // after "read A(2,2)"
    V values;
    const char* nextCommand;  // logged after the data, or "" for none
  } cases[] = {
      {"a word before each row", "row 1 1 1.0 2.0\nrow 2 1 3.0 4.0\nend\n", V{1, 2, 3, 4}, ""},
      {"any word, any case", "Zeile 1 1 1.0 2.0\nX 2 1 3.0 4.0\nend\n", V{1, 2, 3, 4}, ""},
      {"a command word ends the data", " 1 1 1.0 2.0\n 2 1 3.0 4.0\npopulation\n", V{1, 2, 3, 4}, " population"},
      {"in upper case too", " 1 1 1.0 2.0\n 2 1 3.0 4.0\nSTOP\n", V{1, 2, 3, 4}, " STOP"},
      {"with an option", " 1 1 1.0 2.0\n 2 1 3.0 4.0\nprint/e A\n", V{1, 2, 3, 4}, " print/e A"},
      {"a statement ends the data", " 1 1 1.0 2.0\n 2 1 3.0 4.0\n B = A\n", V{1, 2, 3, 4}, " B = A"},
  };
  for (const auto& c : cases) {
    TestSession t;
    t.run(std::string("read A(2,2)\n") + c.lines);
    EXPECT_EQ(rowWise(t.s, "A"), c.values) << c.what;
    const std::string p = t.printFile();
    if (*c.nextCommand) {
      // Logged once as the command it is, after the data.
      const size_t at = p.find(std::string(c.nextCommand) + "\n");
      EXPECT_NE(at, std::string::npos) << c.what << p;
      EXPECT_EQ(p.find(std::string(c.nextCommand) + "\n", at + 1), std::string::npos) << c.what << p;
    } else {
      EXPECT_EQ(listedErrors(p), std::vector<int>{}) << c.what << p;
    }
  }
}

TEST(Read, NewNameWithoutSizeIsRefused) {
  TestSession t;
  // X makes the library non-empty, yet its 3 by 3 size must not be used for A. The single 160 also
  // shows that the data lines following the refused command add no errors of their own.
  t.run("define X (3,3)\nread A\n 1 1 1.0\nend\n");
  EXPECT_EQ(matrixSize(t.s, "A"), (std::pair<int, int>{0, 0}));
  EXPECT_EQ(listedErrors(t.printFile()), (std::vector<int>{160}));
}

TEST(Read, KeyboardEntryFollowsTheRunningPosition) {
  TestSession t;
  // The fill value 9.0 makes an element that entry skipped recognisable in the result.
  t.keys("define A (2,3) 9.0\nread A\n1.0 2.0\n\n4.0 5.0 6.0\n");
  t.run("");
  // Row 1: 1, 2, then an empty line keeps the old 9; row 2 from one line.
  EXPECT_EQ(rowWise(t.s, "A"), (V{1, 2, 9, 4, 5, 6}));
  // The lines typed are logged with their position.
  EXPECT_NE(t.printFile().find("\n    1   1   1.0 2.0\n    2   1   4.0 5.0 6.0\n"), std::string::npos)
      << t.printFile();
  EXPECT_TRUE(listedErrors(t.printFile()).empty()) << t.printFile();
}

TEST(Read, KeyboardValuesThatDoNotFitAreReportedAndEntryGoesOn) {
  TestSession t;
  // (1,1): three values do not fit a row of two; a key; then two values.
  t.keys("define A (1,2)\nread A\n1.0 2.0 3.0\n<Enter>\n7.0 8.0\n");
  t.run("");
  EXPECT_EQ(rowWise(t.s, "A"), (V{7, 8}));
  EXPECT_NE(t.transcript().find(" Data outside Matrix Dimensions."), std::string::npos);
}

TEST(Read, KeyboardElementByElement) {
  TestSession t;
  // "xyz" changes nothing, and "3 3" lies outside the 2 by 2 matrix and is followed by a key
  // press. "1 1 1.0 2.0" runs on into (1,2), and "*" ends the entry with (2,1) still zero.
  t.keys("define A (2,2)\nread/s A\n2 2 7.0\nxyz\n1 1 1.0 2.0\n3 3 1.0\n<Enter>\n*\n");
  t.run("");
  EXPECT_EQ(rowWise(t.s, "A"), (V{1, 2, 0, 7}));
  // Element entry makes no report: no warning for the element never entered.
  EXPECT_EQ(t.printFile().find("WARNING"), std::string::npos);
  EXPECT_TRUE(listedErrors(t.printFile()).empty());
}

// --- print ------------------------------------------------------------------

TEST(Print, FixedLayoutEightColumnsPerBlock) {
  TestSession t;
  std::string commands = "define A (2,10)\nread A\n 1 1";
  // Appends a blank, the number and ".0", for example " 10.0" for j = 10. The decimal part is
  // needed because read refuses bare integers as values.
  for (int j = 1; j <= 10; ++j) commands += fmt::format("(1X,I0,'.0')", j);
  commands += "\n 2 1";
  for (int j = 1; j <= 10; ++j) commands += " 0.0";
  commands += "\nend\nprint A\n";
  t.run(commands);
  // Ten columns split into blocks of eight and two, and the second block repeats the row numbers
  // under its own column heading.
  const std::string expected =
      " print A\n"
      "             1        2        3        4        5        6        7        8\n"
      "   1   1.00000  2.00000  3.00000  4.00000  5.00000  6.00000  7.00000  8.00000\n"
      "   2   0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000  0.00000\n"
      "             9       10\n"
      "   1   9.00000 10.00000\n"
      "   2   0.00000  0.00000\n";
  EXPECT_NE(t.printFile().find(expected), std::string::npos) << t.printFile();
}

TEST(Print, ExponentLayoutFiveColumnsPerBlock) {
  TestSession t;
  t.run("define A (1,6) 2.5\nprint/e A\n");
  const std::string expected =
      " print/e A\n"
      "                   1             2             3             4             5\n"
      "   1   0.2500000E+01 0.2500000E+01 0.2500000E+01 0.2500000E+01 0.2500000E+01\n"
      "                   6\n"
      "   1   0.2500000E+01\n";
  EXPECT_NE(t.printFile().find(expected), std::string::npos) << t.printFile();
}

TEST(Print, ChooserPicksExponentForLargeValues) {
  TestSession t;
  // 1.0E7 is too wide for the fixed layout's nine-character fields. One such value moves the whole
  // matrix to exponents, including the 1.0 beside it.
  t.run("read A(1,2)\n 1 1 1.0E7 1.0\nend\nprint A\n");
  EXPECT_NE(t.printFile().find("   1   0.1000000E+08 0.1000000E+01\n"), std::string::npos)
      << t.printFile();
}

TEST(Print, WindowsAreClippedAndDefaulted) {
  // The numbers after the name are first row, first column, last row and last column.
  struct Case {
    const char* line;
    const char* expected;
  };
  const Case cases[] = {
      {"print A 2 2 3 3", "             2        3\n   2  22.00000 23.00000\n   3  32.00000 33.00000\n"},
      {"print A 3 2 9 9", "             2        3\n   3  32.00000 33.00000\n"},
      {"print A 0 -1 1 1", "             1\n   1  11.00000\n"},
      {"print A 3 3", "             3\n   3  33.00000\n"},  // missing bounds: last row and column
      {"print A 2", "             1        2        3\n   2  21.00000 22.00000 23.00000\n"
                    "   3  31.00000 32.00000 33.00000\n"},
  };
  for (const auto& c : cases) {
    TestSession t;
    // An element's value is ten times its row plus its column, so 23.0 can come from row 2, column
    // 3 alone.
    t.run(std::string("read A(3,3)\n 1 1 11.0 12.0 13.0\n 2 1 21.0 22.0 23.0\n"
                      " 3 1 31.0 32.0 33.0\nend\n") +
          c.line + "\n*\n");
    const std::string p = t.printFile();
    const size_t at = p.find(std::string(" ") + c.line + "\n");
    ASSERT_NE(at, std::string::npos) << c.line;
    const size_t end = p.find("\n *\n", at);
    // The text starts after the logged command, past its leading blank and line end, and runs up
    // to and including the newline before the logged " *" line.
    EXPECT_EQ(p.substr(at + strlen(c.line) + 2, end - at - strlen(c.line) - 1), c.expected) << c.line;
  }
}

TEST(Print, MissingMatrixIsError82) {
  TestSession t;
  t.run("print Q\n");
  EXPECT_EQ(listedErrors(t.printFile()), (std::vector<int>{82}));
}

}  // namespace
}  // namespace velor::testing
