/*
 * These tests feed matrix commands as script text to a TestSession and then inspect the library
 * for sizes, values, listed errors, attribute bytes and line stamps. A table holds the cases that
 * one result matrix and an error list can describe, and each row starts again from the same set-up
 * operands. Separate tests cover metadata, reuse of a result, precision of the sums, and the
 * question duplicate asks. Whether that question comes up depends on the operands' line stamps, so
 * those tests choose between read and define on purpose.
 */
#include <gtest/gtest.h>

#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"

namespace velor::testing {
namespace {

using V = std::vector<float>;

// Two small operands every case starts from: A is 2 x 3, B is 3 x 2, S is
// 2 x 2 square, D is 2 x 3 like A.
constexpr const char* kSetUp =
    "define A (2,3)\nread A\n 1 1 1.0 2.0 3.0\n 2 1 4.0 5.0 6.0\nend\n"
    "define B (3,2)\nread B\n 1 1 1.0 0.5\n 2 1 -1.0 2.0\n 3 1 0.0 1.0\nend\n"
    "define S (2,2) 2.0\n"
    "define D (2,3)\nread D\n 1 1 0.5 0.5 0.5\n 2 1 1.0 1.0 1.0\nend\n";

// One row of the table. After a refused command, result names an operand, an older result or the
// matrix that must not have appeared, so the row also shows that nothing was changed on the way to
// the error.
struct Case {
  const char* what;
  const char* commands;
  const char* result;       // the matrix to look at
  // {0, 0} with empty values stands for a matrix that does not exist.
  std::pair<int, int> size;
  V values;                 // row by row
  // The whole list is compared, so an unexpected extra error fails the row just as a missing one
  // does.
  std::vector<int> errors;
};

// Products can be checked by hand from the set-up: in "mult A B C", C(1,1) = 1*1 + 2*(-1) + 3*0 =
// -1 and C(1,2) = 1*0.5 + 2*2 + 3*1 = 7.5. In the scale rows, "scale A 2" gives an integer and no
// real factor, hence 161, while "scale/col A 2.0" has its factor but no column number, which
// counts as column 0 and gives 162.
const Case kCases[] = {
    {"add into a new name", "add A D C", "C", {2, 3}, {1.5, 2.5, 3.5, 5, 6, 7}, {}},
    {"sub into a new name", "sub A D C", "C", {2, 3}, {0.5, 1.5, 2.5, 3, 4, 5}, {}},
    {"add a matrix to itself", "add A A C", "C", {2, 3}, {2, 4, 6, 8, 10, 12}, {}},
    {"add of different sizes", "add A B C", "C", {0, 0}, {}, {1}},
    {"add without a result", "add A D", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {117}},
    {"add with only one name", "add A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {117}},
    {"sub with only one name", "sub A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {117}},
    {"mult with only one name", "mult A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {139}},
    {"add into an operand", "add A D A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {148}},
    {"add of different sizes keeps an old result", "define C (1,1) 7.0\nadd A B C", "C", {1, 1}, {7}, {1}},
    {"mult 2x3 by 3x2", "mult A B C", "C", {2, 2}, {-1, 7.5, -1, 18}, {}},
    {"mult 3x2 by 2x3", "mult B A C", "C", {3, 3}, {3, 4.5, 6, 7, 8, 9, 4, 5, 6}, {}},
    {"mult of sizes that do not conform", "mult A D C", "C", {0, 0}, {}, {86}},
    {"mult into an operand", "mult A B A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {148}},
    {"mult without a result", "mult A B", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {139}},
    {"mult of a matrix by itself", "mult S S C", "C", {2, 2}, {8, 8, 8, 8}, {}},
    {"mult into an existing result of the wrong size", "define C (5,5)\nmult A B C", "C", {2, 2},
     {-1, 7.5, -1, 18}, {}},
    {"transpose into a new name", "transpose A T", "T", {3, 2}, {1, 4, 2, 5, 3, 6}, {}},
    {"transpose in place", "transpose A", "A", {3, 2}, {1, 4, 2, 5, 3, 6}, {}},
    {"transpose onto itself by name", "transpose A A", "A", {3, 2}, {1, 4, 2, 5, 3, 6}, {}},
    {"transpose into an existing B", "transpose A B", "B", {3, 2}, {1, 4, 2, 5, 3, 6}, {}},
    {"transpose into a B of the wrong size", "transpose A D", "D", {2, 3}, {0.5, 0.5, 0.5, 1, 1, 1}, {128}},
    {"transpose of a missing matrix", "transpose Q R", "R", {0, 0}, {}, {127}},
    {"zero", "zero A", "A", {2, 3}, {0, 0, 0, 0, 0, 0}, {}},
    {"unit", "unit S", "S", {2, 2}, {1, 0, 0, 1}, {}},
    {"unit with a value", "unit S 5.0", "S", {2, 2}, {5, 0, 0, 5}, {}},
    {"unit of a non-square matrix leaves it alone", "unit A", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {124}},
    {"zero into a new B", "zero A Z", "Z", {2, 3}, {0, 0, 0, 0, 0, 0}, {}},
    {"zero into a new B leaves A", "zero A Z", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
    {"zero into an existing B", "zero A D", "D", {2, 3}, {0, 0, 0, 0, 0, 0}, {}},
    {"unit into a new B", "unit S U 3.0", "U", {2, 2}, {3, 0, 0, 3}, {}},
    {"unit into a new B leaves A", "unit S U 3.0", "S", {2, 2}, {2, 2, 2, 2}, {}},
    {"unit of a non-square matrix into a new B", "unit A U", "U", {0, 0}, {}, {124}},
    {"scale in place", "scale A 2.0", "A", {2, 3}, {2, 4, 6, 8, 10, 12}, {}},
    {"scale into a new B", "scale A X 0.5", "X", {2, 3}, {0.5, 1, 1.5, 2, 2.5, 3}, {}},
    {"scale into a new B leaves A", "scale A X 0.5", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
    {"scale into an existing B", "scale A D 3.0", "D", {2, 3}, {3, 6, 9, 12, 15, 18}, {}},
    {"scale into an existing B of another size", "scale A S 1.0", "S", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
    {"scale of a row", "scale/row A 2 3.0", "A", {2, 3}, {1, 2, 3, 12, 15, 18}, {}},
    {"scale of a column", "scale/col A 3 -1.0", "A", {2, 3}, {1, 2, -3, 4, 5, -6}, {}},
    {"scale of a row into a copy", "scale/row A X 1 10.0", "X", {2, 3}, {10, 20, 30, 4, 5, 6}, {}},
    {"scale of a row outside A", "scale/row A 3 2.0", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {162}},
    {"scale of a column without its number", "scale/col A 2.0", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {162}},
    {"scale by an integer is refused", "scale A 2", "A", {2, 3}, {1, 2, 3, 4, 5, 6}, {161}},
    {"duplicate onto a new name", "duplicate A N", "N", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
    {"duplicate from a new name", "duplicate N A", "N", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
    {"duplicate of two missing names", "duplicate N M", "N", {0, 0}, {}, {30}},
    {"duplicate onto a defined matrix", "duplicate S A", "S", {2, 3}, {1, 2, 3, 4, 5, 6}, {}},
};

TEST(Arithmetic, Table) {
  for (const auto& c : kCases) {
    // A new session for every row keeps matrices and errors of one case out of the next.
    TestSession t;
    t.run(std::string(kSetUp) + c.commands + "\n");
    EXPECT_EQ(matrixSize(t.s, c.result), c.size) << c.what;
    // The floats are compared exactly, so a new row needs values that binary floating point holds
    // without rounding, such as 0.5 or 7.5.
    EXPECT_EQ(rowWise(t.s, c.result), c.values) << c.what;
    EXPECT_EQ(listedErrors(t.printFile()), c.errors) << c.what;
    std::string why;
    // This runs after refused commands too, because an early return must also empty a slot that
    // was filled again for a repeated operand.
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << c.what << ": " << why;
  }
}

TEST(Arithmetic, ResultsCarryStampAndAttributes) {
  TestSession t;
  t.run(std::string(kSetUp));
  const int a = findMatrixNamed(t.s.lib, "A"), d = findMatrixNamed(t.s.lib, "D");
  t.s.lib.dir[a].attr = 0x40;
  t.s.lib.dir[d].attr = 0x04;
  // The order matters: add has to read D's attribute before zero clears it, otherwise C would get
  // 0x40 instead of 0x44.
  t.run("add A D C\ntranspose A T\nzero D\n");
  const MatEntry& c = t.s.lib.dir[findMatrixNamed(t.s.lib, "C")];
  // The result takes the bits of both operands: 0x40 | 0x04 = 0x44.
  EXPECT_EQ(c.attr, 0x44);
  EXPECT_GT(c.lineStamp, 0);
  EXPECT_EQ(t.s.lib.dir[findMatrixNamed(t.s.lib, "T")].attr, 0x40);
  const MatEntry& z = t.s.lib.dir[findMatrixNamed(t.s.lib, "D")];
  EXPECT_EQ(z.attr, 0);
  // Duplicate relies on this zero: when both matrices exist, one with stamp 0 is overwritten
  // without a question.
  EXPECT_EQ(z.lineStamp, 0);
}

TEST(Arithmetic, AddReusesAnExistingResultOfTheSameSize) {
  TestSession t;
  t.run(std::string(kSetUp) + "define C (2,3) 9.0\n");
  const int before = findMatrixNamed(t.s.lib, "C");
  const int records = t.s.lib.recsInUse;
  t.run("add A D C\n");
  // The same directory index and an unchanged record count show that C was filled in place, not
  // deleted and made again.
  EXPECT_EQ(findMatrixNamed(t.s.lib, "C"), before);
  EXPECT_EQ(t.s.lib.recsInUse, records);
}

TEST(Arithmetic, MultSumsInDoublePrecision) {
  TestSession t;
  // 1e8 + 1 - 1e8 is 1 in double and 0 in single precision.
  t.run("define R (1,3)\nread R\n 1 1 1.0E8 1.0 -1.0E8\nend\ndefine K (3,1) 1.0\nmult R K P\n");
  // K is all ones, so P is the plain sum of R taken from left to right. The 1.0 must stand between
  // the two large values, since floats near 1e8 are 8 apart and would lose it there.
  EXPECT_EQ(rowWise(t.s, "P"), (V{1}));
}

struct DuplicateCase {
  const char* what;
  const char* keys;
  V a, b;  // values of A and B afterwards (row by row)
};

// Both matrices come from read and so carry nonzero stamps, which leaves duplicate no way to
// decide by itself.
TEST(Duplicate, AsksWhenBothWereMadeByEarlierCommands) {
  const DuplicateCase cases[] = {
      {"Accept copies A onto B", "a\n", {1, 2}, {1, 2}},
      {"Reverse copies B onto A", "R\n", {7, 8}, {7, 8}},
      {"Cancel changes nothing", "c\n", {1, 2}, {7, 8}},
      {"other keys ask again", "x\n<Esc>\nA\n", {1, 2}, {1, 2}},
  };
  for (const auto& c : cases) {
    TestSession t;
    // The keys are queued before the run because the question is asked and answered inside it.
    t.keys(c.keys);
    t.run("read A(1,2)\n 1 1 1.0 2.0\nend\nread B(1,2)\n 1 1 7.0 8.0\nend\nduplicate A B\n");
    EXPECT_EQ(rowWise(t.s, "A"), c.a) << c.what;
    EXPECT_EQ(rowWise(t.s, "B"), c.b) << c.what;
    // The title line is back on the menu bar afterwards.
    EXPECT_EQ(t.s.screen.con.rowText(1).find("duplicate  A  B"), std::string::npos) << c.what;
    // Cancel also ends without an error.
    EXPECT_TRUE(listedErrors(t.printFile()).empty()) << c.what;
  }
}

TEST(Duplicate, AScriptIsToldTheQuestion) {
  // Without keys the run stops at the question; its transcript must say why.
  for (const char* keys : {"", "r\n"}) {
    // With no keys the wait for an answer ends the run, so the line is found only if it is written
    // before that wait; with "r" the command completes.
    TestSession t;
    t.keys(keys);
    t.run("read A(1,2)\n 1 1 1.0 2.0\nend\nread B2(1,2)\n 1 1 7.0 8.0\nend\nduplicate A B2\n");
    EXPECT_NE(t.transcript().find(
                  " duplicate A B2: both exist; a key: A copies A onto B2, R copies B2 onto A, C copies nothing"),
              std::string::npos)
        << t.transcript();
  }
}

// B comes from define and has stamp 0, so A is the source although it is named second. B must
// change from 2 x 2 to 1 x 3 to take the copy.
TEST(Duplicate, CopyTakesSizeAttributeAndStamp) {
  TestSession t;
  t.run("read A(1,3)\n 1 1 1.0 2.0 3.0\nend\ndefine B (2,2) 5.0\n");
  t.s.lib.dir[findMatrixNamed(t.s.lib, "A")].attr = 0x20;
  // Noted before duplicate runs, to show that the copy keeps its source's stamp and does not get
  // the current line's, as a sum would.
  const int stamp = t.s.lib.dir[findMatrixNamed(t.s.lib, "A")].lineStamp;
  t.run("duplicate B A\n");  // B was defined: A is copied onto B without a question
  const MatEntry& b = t.s.lib.dir[findMatrixNamed(t.s.lib, "B")];
  EXPECT_EQ(matrixSize(t.s, "B"), (std::pair<int, int>{1, 3}));
  EXPECT_EQ(rowWise(t.s, "B"), (V{1, 2, 3}));
  EXPECT_EQ(b.attr, 0x20);
  EXPECT_EQ(b.lineStamp, stamp);
}

}  // namespace
}  // namespace velor::testing
