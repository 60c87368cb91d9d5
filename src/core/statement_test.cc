/*
 * Runs matrix statements through the real command loop and compares the library afterwards with
 * hand-worked values. The tests build a fresh session, fill its library with put, run a statement
 * or call negateMatrix directly, and then look at the library, the print file or the screen. The
 * session's library is the state shared by these steps, so operands must be stored before the
 * statement runs. Failing statements are checked for what they leave behind as well: the directory
 * and the existing matrices must be unchanged.
 */
#include "core/statement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/test_harness.h"

namespace velor {
namespace {

using Rows = std::initializer_list<std::initializer_list<double>>;

// Puts a plain matrix into the library, given row by row.
void put(Session& s, const std::string& name, Rows rows) {
  // Everything goes through slot 3: name and size are set before createMatrix, the values are
  // filled into work[3], and storeOperand must come before releaseSlot gives the slot up.
  Library& lib = s.lib;
  const int r = static_cast<int>(rows.size()), c = static_cast<int>(rows.begin()->size());
  lib.argName[3] = MatName(name);
  lib.newRows = r;
  lib.newCols = c;
  ASSERT_EQ(createMatrix(s, 3, 3), 0);
  int i = 0;
  for (auto& row : rows) {
    int j = 0;
    // Values are held column by column: in a 2 x 2 matrix, row 0 column 1 lands at index 1 * 2 + 0
    // = 2, so (1 2; 3 4) is stored as 1, 3, 2, 4.
    for (double v : row) lib.work[3][j++ * r + i] = static_cast<float>(v);
    ++i;
  }
  ASSERT_EQ(storeOperand(s, 3), 0);
  lib.dir[lib.slot[3].mat].lineStamp = 0;
  releaseSlot(lib, 3);
}

// Values of a matrix row by row, read back from the library file.
std::vector<std::vector<double>> get(Session& s, const std::string& name) {
  // Index 0 means the name is not in the directory; the empty result then fails the size check in
  // expectMatrix.
  const int i = findMatrixNamed(s.lib, name);
  if (i == 0) return {};
  const MatEntry& e = s.lib.dir[i];
  // Reading is by whole records, so the buffer is sized in records and can be longer than rows *
  // cols.
  std::vector<float> v(e.recCount * kRecordValues);
  s.lib.file.readRecords(e.firstRec, e.recCount, v.data());
  std::vector<std::vector<double>> out(e.rows, std::vector<double>(e.cols));
  for (int r = 0; r < e.rows; ++r)
    for (int c = 0; c < e.cols; ++c) out[r][c] = v[c * e.rows + r];
  return out;
}

std::vector<std::string> directory(const Session& s) {
  std::vector<std::string> names;
  for (int i = 1; i <= s.lib.matCount; ++i) names.push_back(s.lib.dir[i].name.str());
  return names;
}

void expectMatrix(Session& s, const std::string& name, Rows expected, double tol = 1e-5) {
  auto got = get(s, name);
  ASSERT_EQ(got.size(), expected.size()) << name;
  size_t r = 0;
  for (auto& row : expected) {
    ASSERT_EQ(got[r].size(), row.size()) << name;
    size_t c = 0;
    // c is already incremented when the message is built, so it prints as a 1-based column, while
    // r still needs + 1.
    for (double v : row) EXPECT_NEAR(got[r][c++], v, tol) << name << " (" << r + 1 << "," << c << ")";
    ++r;
  }
}

// A = (1 2; 3 4), B = (5 6; 7 8), D = (1 1; 1 1), K = (4 3; 6 3), F = (2 0; 0 4).
void standardMatrices(Session& s) {
  put(s, "A", {{1, 2}, {3, 4}});
  put(s, "B", {{5, 6}, {7, 8}});
  put(s, "D", {{1, 1}, {1, 1}});
  put(s, "K", {{4, 3}, {6, 3}});
  put(s, "F", {{2, 0}, {0, 4}});
  put(s, "V", {{1, 2, 3}});
}

struct Case {
  const char* statement;
  const char* target;
  Rows expected;
};

TEST(Statement, ResultTable) {
  // In the first row B + D = (6 7; 8 9) is formed first, which gives 1 - 6 = -5. For K / F,
  // inverse(F) = (0.5 0; 0 0.25), so the top row is 4 * 0.5 = 2 and 3 * 0.25 = 0.75.
  const Case cases[] = {
      {" C = A - B + D", "C", {{-5, -5}, {-5, -5}}},       // A - (B + D)
      {" C = {A - B} + D", "C", {{-3, -3}, {-3, -3}}},     // (A - B) + D
      {" C = A - B - D", "C", {{-5, -5}, {-5, -5}}},       // (A - B) - D
      {" C = A * B", "C", {{19, 22}, {43, 50}}},
      {" C = A * B' + D", "C", {{18, 24}, {40, 54}}},
      {" C = A' * B", "C", {{26, 30}, {38, 44}}},
      {" X = K / F", "X", {{2, 0.75}, {3, 0.75}}},         // K * inverse(F)
      {" X = \"K * F", "X", {{-1, 2}, {2, -8.0 / 3}}},     // inverse(K) * F
      {" Y = -A", "Y", {{-1, -2}, {-3, -4}}},
      {" Y = {-A + B}", "Y", {{4, 4}, {4, 4}}},
      {" Y = B - {-A}", "Y", {{6, 8}, {10, 12}}},
      {" T = V'", "T", {{1}, {2}, {3}}},
      {" T = A", "T", {{1, 2}, {3, 4}}},
      {" T=A+B", "T", {{6, 8}, {10, 12}}},
      {" A = A + D", "A", {{2, 3}, {4, 5}}},                // an existing target of the same size
      {" B = {{A}}", "B", {{1, 2}, {3, 4}}},
      {" G = ~~A", "G", {{1, 2}, {3, 4}}},                  // prefix operators nest
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    // A new session per case is needed because some statements overwrite A or B, which later cases
    // use as operands.
    testing::TestSession t;
    standardMatrices(t.s);
    EXPECT_EQ(t.run(std::string(c.statement) + "\n"), 0);
    expectMatrix(t.s, c.target, c.expected);
    for (const auto& n : directory(t.s)) EXPECT_NE(n[0], '_') << "temporary " << n << " left";
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << why;
  }
}

TEST(Statement, NewTargetTakesTheTemporaryItself) {
  testing::TestSession t;
  standardMatrices(t.s);
  // The count may grow by one only, and T must sit in that one new entry; a leftover temporary
  // would show up in either check.
  const int before = t.s.lib.matCount;
  EXPECT_EQ(t.run(" T = V'\n"), 0);
  EXPECT_EQ(t.s.lib.matCount, before + 1);
  EXPECT_EQ(findMatrixNamed(t.s.lib, "T"), before + 1);
}

struct FailureCase {
  const char* statement;
  int code;
};

// Runs each statement in its own session and expects exactly one error menu, an unchanged list of
// names in the same order, and unchanged values in T and A, the existing matrices that the cases
// name as targets.
void expectFailures(const std::vector<FailureCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    testing::TestSession t;
    standardMatrices(t.s);
    // T is 2 x 2 so that the 3 x 1 result of V' does not fit it; Z has a zero row and therefore no
    // inverse.
    put(t.s, "T", {{9, 9}, {9, 9}});
    put(t.s, "Z", {{1, 2}, {0, 0}});
    const auto before = directory(t.s);
    EXPECT_EQ(t.run(std::string(c.statement) + "\n"), 1);
    EXPECT_EQ(directory(t.s), before);
    expectMatrix(t.s, "T", {{9, 9}, {9, 9}});
    expectMatrix(t.s, "A", {{1, 2}, {3, 4}});
    // The code reached the error menu.
    EXPECT_NE(t.printFile().find(std::to_string(c.code)), std::string::npos) << t.printFile();
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << why;
  }
}

TEST(Statement, MalformedStatementsFailBeforeAnythingIsComputed) {
  // "}A + B{" has as many opening as closing braces, so a check that only counts them would accept
  // it; the order matters too.
  expectFailures({
      {" C = A * NEW", 76},
      {" C = A + 2", 76},
      {" C = {A + B", 131},
      {" C = A + B}", 131},
      {" C = }A + B{", 131},
      {" C = A +", err::kStatementSyntax},
      {" C = A B", err::kStatementSyntax},
      {" C = + A", err::kStatementSyntax},
      {" = A", err::kStatementSyntax},
      {" C = A = B", err::kStatementSyntax},
  });
}

TEST(Statement, FailuresLeaveTheDirectoryAsBefore) {
  // The last four cases are well formed and fail in the arithmetic: A + V pairs 2 x 2 with 1 x 3,
  // A * B * V meets inner sizes 2 and 1, and Z cannot be inverted.
  expectFailures({
      {" T = V'", 149},  // T exists as 2 x 2
      {" C = A * NEW", 76},
      {" C = A + 2", 76},
      {" T = A + 2", 76},  // the one new name used as an operand
      {" A = NEW", 76},
      {" C = {A + B", 131},
      {" C = A + B}", 131},
      {" C = }A + B{", 131},
      {" C = A +", err::kStatementSyntax},
      {" C = A B", err::kStatementSyntax},
      {" C = + A", err::kStatementSyntax},
      {" = A", err::kStatementSyntax},
      {" C = A = B", err::kStatementSyntax},
      {" C = A + V", 1},    // sizes differ: the operation's own error
      {" C = A * B * V", 86},
      {" C = K / Z", 67},   // singular: zero row
      {" C = A + B + \"Z", 67},
  });
}

TEST(Statement, UserMatricesNamedLikeTemporariesAreKept) {
  testing::TestSession t;
  standardMatrices(t.s);
  // This name starts with the '_' that marks temporaries, and the statement has an intermediate
  // result, so neither naming nor cleaning up temporaries may touch it.
  put(t.s, "_01", {{7}});
  EXPECT_EQ(t.run(" C = A + B - D\n"), 0);
  expectMatrix(t.s, "C", {{5, 7}, {9, 11}});  // (A + B) - D: "-" binds looser than "+"
  expectMatrix(t.s, "_01", {{7}});
}

TEST(Statement, StatementLightsUpInBrightWhite) {
  testing::TestSession t;
  standardMatrices(t.s);
  EXPECT_EQ(t.run(" C = A * B\n"), 0);
  // Find the row that shows the statement and check its operator and operand
  // columns are drawn in bright white.
  Console& con = t.s.screen.con;
  // Row 0 stands for "not found", which works because the search covers rows 2 to 25; the first
  // match ends it.
  int row = 0;
  for (int r = 2; r <= 25 && row == 0; ++r)
    if (con.rowText(r).find("C = A * B") != std::string::npos) row = r;
  ASSERT_NE(row, 0) << t.transcript();
  const std::string text = con.rowText(row);
  const size_t star = text.find('*');
  // find counts from 0 and cell columns from 1, hence the + 1.
  EXPECT_EQ(con.cell(row, static_cast<int>(star) + 1).fg, 15);
  EXPECT_EQ(con.cell(row, static_cast<int>(text.find('A')) + 1).fg, 15);
  EXPECT_EQ(con.cell(row, static_cast<int>(text.find('B')) + 1).fg, 15);
  // The highlight must not leak into later output, so the current text colour has to be back to
  // normal.
  EXPECT_EQ(con.textColor(), t.s.screen.normalColor);
}

TEST(Statement, NegateMatrixKeepsTheAttribute) {
  testing::TestSession t;
  put(t.s, "F", {{1}, {-2}});
  Library& lib = t.s.lib;
  lib.dir[findMatrixNamed(lib, "F")].attr = attr::kLoadVector;
  lib.argName[1] = MatName("F");
  int i = 0;
  // Success is 1 here, unlike the 0 of createMatrix, storeOperand and negateMatrix.
  ASSERT_EQ(fetchOperand(t.s, 1, i), 1);
  lib.found[1] = static_cast<int8_t>(i);
  lib.argName[2] = MatName("G");
  // 0 marks the result name as not yet in the directory, so negateMatrix has to create G.
  lib.found[2] = 0;
  ASSERT_EQ(negateMatrix(t.s), 0);
  expectMatrix(t.s, "G", {{-1}, {2}});
  EXPECT_EQ(lib.dir[findMatrixNamed(lib, "G")].attr, attr::kLoadVector);
}

}  // namespace
}  // namespace velor
