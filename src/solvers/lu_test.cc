/*
 * Runs the matrix commands for inverse, solve, factorisation and determinant on small matrices in
 * a library, mostly through cmdDecomposition, which returns 0 on success and 1 on an error. A
 * typical test defines its operands, prepares a command with its word, variant and names, runs it,
 * and compares the stored result column by column. The factorisation of A normally stays behind as
 * a companion matrix that later commands pick up, so the order of commands within a test matters.
 * The last test feeds whole command texts to a session and counts the warnings about outdated
 * companions.
 */
#include "solvers/lu.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/test_harness.h"
#include "solvers/solver_fixture.h"

namespace velor {
namespace {

using testing_solvers::companion;

class LuCommand : public testing_solvers::SolverFixture {};

// The tie in column 1 (4/4 against 6/6 after scaling) goes to the later row, so rows 1 and 2 are
// exchanged. This fixes the pivots 2, 2 and the sign -1 expected below.
TEST_F(LuCommand, InvertIntoSecondMatrix) {
  define("A", {{4, 3}, {6, 3}});
  command("invert", 2, {"A", "B"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("B", {-0.5, 1.0, 0.5, -0.666667}, 1e-6);
  // The factorisation is kept as the companion, with pivots and sign.
  const int c = findMatrixNamed(lib, companion("A"));
  ASSERT_NE(c, 0);
  EXPECT_EQ(lib.dir[c].rows, 2);
  std::vector<float> raw(lib.dir[c].recCount * kRecordValues);
  ASSERT_TRUE(lib.file.readRecords(lib.dir[c].firstRec, lib.dir[c].recCount, raw.data()));
  int16_t words[3];
  // The 2 x 2 factors fill raw[0] to raw[3]. The two pivots and the sign follow directly as 16-bit
  // integers packed into the float records, so they are copied out as bytes and not converted from
  // float values.
  std::memcpy(words, &raw[4], sizeof words);
  EXPECT_EQ(words[0], 2);   // column 1 pivots on row 2
  EXPECT_EQ(words[1], 2);
  EXPECT_EQ(words[2], -1);  // one exchange
  // Slots 1, 2 and 4 are released.
  EXPECT_EQ(lib.slot[1].mat, 0);
  EXPECT_EQ(lib.slot[2].mat, 0);
  EXPECT_EQ(lib.slot[4].mat, 0);
  expectConsistent();
}

TEST_F(LuCommand, InvertWithoutSecondNameReplacesA) {
  define("A", {{4, 3}, {6, 3}});
  command("invert", 2, {"A"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("A", {-0.5, 1.0, 0.5, -0.666667}, 1e-6);
  // The companion still holds the factorisation of the old A: inverting
  // again gives the same inverse, not A back.
  command("invert", 2, {"A", "C"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("C", {-0.5, 1.0, 0.5, -0.666667}, 1e-6);
}

TEST_F(LuCommand, StoredFactorisationIsReused) {
  define("A", {{4, 3}, {6, 3}});
  command("decomposit", 1, {"A"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  const int count = lib.matCount;
  // Spoil the stored factor: a second run must use it as it is.
  const int c = findMatrixNamed(lib, companion("A"));
  std::vector<float> raw(lib.dir[c].recCount * kRecordValues);
  ASSERT_TRUE(lib.file.readRecords(lib.dir[c].firstRec, lib.dir[c].recCount, raw.data()));
  // raw[3] is element (2,2) in column order. Factorising A again would put about 3 - (4/6)*3 = 1
  // there, so a 2 that survives the second run proves the companion was neither recomputed nor
  // overwritten.
  raw[3] = 2.0f;  // U(2,2) was -1? whatever it was, it is now 2
  ASSERT_TRUE(lib.file.writeRecords(lib.dir[c].firstRec, lib.dir[c].recCount, raw.data()));
  command("decomposit", 1, {"A"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  EXPECT_EQ(lib.matCount, count);
  EXPECT_FLOAT_EQ(stored(companion("A"))[3], 2.0f);
}

// The second solve finds the companion left by the first and takes a right-hand side with another
// number of columns. Its solutions check by hand: (1, 1) gives 4+3 = 7 and 6+3 = 9, and (-0.5, 1)
// gives -2+3 = 1 and -3+3 = 0.
TEST_F(LuCommand, SolveAndReuse) {
  define("A", {{4, 3}, {6, 3}});
  define("B", {{10}, {12}});
  command("solve", 3, {"A", "X", "B"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("X", {1, 2}, 1e-6);
  define("B2", {{7, 1}, {9, 0}});
  command("solve", 3, {"A", "Y", "B2"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("Y", {1, 1, -0.5, 1}, 1e-6);
}

// Each refused command must return 1, report exactly the listed codes and create no X. None of the
// operands defined here is called X, so finding one afterwards would mean that a failed solve had
// left a result behind.
TEST_F(LuCommand, ErrorTable) {
  struct Case {
    const char* what;
    const char* word;
    int variant;
    std::vector<std::string> names;
    std::vector<int> codes;
  };
  define("A", {{4, 3}, {6, 3}});
  define("Z", {{1, 2}, {0, 0}});
  define("R", {{1, 2, 3}, {4, 5, 6}});
  define("B1", {{1}});
  const std::vector<Case> cases = {
      {"A missing", "invert", 2, {"Q"}, {64}},
      {"not square", "determinan", 4, {"R"}, {err::kNotSquare}},
      {"zero row", "decomposit", 1, {"Z"}, {67}},
      {"solve without X", "solve", 3, {"A"}, {65}},
      {"solve without B", "solve", 3, {"A", "X", "NOB"}, {66}},
      {"B too short", "solve", 3, {"A", "X", "B1"}, {120}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    command(c.word, c.variant, {});
    // The operands are bound by hand: a name that cannot be fetched leaves 0 in found, which is
    // how the missing A and the missing B reach the command. Argument k goes to entry k+1, since
    // arguments count from 1.
    for (size_t k = 0; k < c.names.size(); ++k) {
      lib.argName[k + 1] = MatName(c.names[k]);
      int i = 0;
      lib.found[k + 1] = static_cast<int8_t>(fetchOperand(s, static_cast<int>(k + 1), i) ? i : 0);
    }
    EXPECT_EQ(cmdDecomposition(s), 1);
    EXPECT_EQ(errors(), c.codes);
    EXPECT_EQ(findMatrixNamed(lib, "X"), 0);
    expectConsistent();
  }
}

// The zero row is discovered only after the companion has been made, but before the result W is.
// The companion therefore has to carry the serial of this command, or a roll-back could not tell
// it from older matrices.
TEST_F(LuCommand, ZeroRowLeavesOnlyTheCompanionOfThisCommand) {
  define("Z", {{1, 2}, {0, 0}});
  command("invert", 2, {"Z", "W"});
  EXPECT_EQ(cmdDecomposition(s), 1);
  EXPECT_EQ(findMatrixNamed(lib, "W"), 0);
  // The companion was created by this command, so the error menu's roll-back
  // removes it.
  const int c = findMatrixNamed(lib, companion("Z"));
  ASSERT_NE(c, 0);
  EXPECT_EQ(lib.dir[c].createdBy, s.ctl.commandSerial);
}

// A result that already has the right size takes the result in its own slot;
// operands named twice still give the result from the original values.
TEST_F(LuCommand, ExistingResultsOfTheRightSizeAreFilledInPlace) {
  struct Case {
    const char* what;
    const char* word;
    int variant;
    std::vector<std::string> names;
    const char* result;
    std::vector<double> expected;  // column by column
  };
  // The right-hand side columns (10, 12), (7, 9) and (1, 0) have the solutions (1, 2), (1, 1) and
  // (-0.5, 1). With B the same as A the solution is the identity. The cases that name one matrix
  // twice fail if an operand is overwritten before its last use.
  const std::vector<Case> cases = {
      {"solve into an existing X", "solve", 3, {"A", "X", "B"}, "X", {1, 2}},
      {"three right-hand sides", "solve", 3, {"A", "X3", "B3"}, "X3", {1, 2, 1, 1, -0.5, 1}},
      {"X is B", "solve", 3, {"A", "B", "B"}, "B", {1, 2}},
      {"X is A", "solve", 3, {"A", "A", "B2"}, "A", {1, 2, 1, 1}},
      {"B is A", "solve", 3, {"A", "X2", "A"}, "X2", {1, 0, 0, 1}},
      {"invert into an existing C", "invert", 2, {"A", "C"}, "C", {-0.5, 1.0, 0.5, -2.0 / 3}},
      {"invert A A", "invert", 2, {"A", "A"}, "A", {-0.5, 1.0, 0.5, -2.0 / 3}},
  };
  // Every case runs once with A still to be factorised and once with its companion already stored,
  // because the two paths read A differently: with a companion present, its values are no longer
  // needed for the factors.
  for (const bool storedFirst : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (storedFirst ? ", stored factorisation" : ", factorising"));
      // Deleting from the highest index down keeps the remaining indices valid even if a deletion
      // moves later entries forward.
      for (int i = lib.matCount; i >= 1; --i) deleteMatrix(s, i);
      for (int k = 1; k <= 4; ++k) releaseSlot(lib, k);
      define("A", {{4, 3}, {6, 3}});
      define("B", {{10}, {12}});
      define("B2", {{10, 7}, {12, 9}});
      define("B3", {{10, 7, 1}, {12, 9, 0}});
      define("X", {{99}, {99}});
      define("X2", {{99, 99}, {99, 99}});
      define("X3", {{99, 99, 99}, {99, 99, 99}});
      define("C", {{99, 99}, {99, 99}});
      if (storedFirst) {
        command("decomposit", 1, {"A"});
        ASSERT_EQ(cmdDecomposition(s), 0);
      }
      // Index, creation serial and matrix count are taken before the command runs. A result that
      // was deleted and made again would show up as a changed serial even if it landed at the same
      // index.
      const int result = findMatrixNamed(lib, c.result);
      const uint32_t createdBy = lib.dir[result].createdBy;
      const int count = lib.matCount + (storedFirst ? 0 : 1);  // the companion is new
      std::vector<std::string> names = c.names;
      // A new serial is needed for the createdBy check below: without it, a result remade by this
      // command could carry the same serial as the one defined above.
      ++s.ctl.commandSerial;
      ++s.ctl.fileLines;
      s.ctl.nErrors = 0;
      s.ctl.slashPos = 0;
      s.ctl.cmdVariant = c.variant;
      for (int k = 1; k <= 4; ++k) {
        // -1 stays in place for arguments the case does not name, while the loop below sets the
        // named ones to their matrix index, or to 0 if the fetch fails.
        lib.found[k] = -1;
        lib.argName[k].clear();
      }
      for (size_t k = 0; k < names.size(); ++k) {
        lib.argName[k + 1] = MatName(names[k]);
        int i = 0;
        lib.found[k + 1] = static_cast<int8_t>(fetchOperand(s, static_cast<int>(k + 1), i) ? i : 0);
      }
      ASSERT_EQ(cmdDecomposition(s), 0);
      std::vector<float> got = stored(c.result);
      ASSERT_EQ(got.size(), c.expected.size());
      for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.expected[k], 1e-6) << k;
      // Filled in place: the same matrix, not made anew by this command.
      EXPECT_EQ(findMatrixNamed(lib, c.result), result);
      EXPECT_EQ(lib.dir[result].createdBy, createdBy);
      EXPECT_EQ(lib.matCount, count);
      // Tolerance 0: where B is not the result it must keep its exact values, so the substitution
      // may not use the stored right-hand side as its workspace.
      if (std::string(c.result) != "B") expectValues("B", {10, 12}, 0);
      EXPECT_EQ(lib.slot[1].mat, 0);
      EXPECT_EQ(lib.slot[2].mat, 0);
      EXPECT_EQ(lib.slot[4].mat, 0);
      expectConsistent();
    }
  }
}

// B starts as 1 x 3, which cannot hold the 2 x 2 inverse. The command must replace it and not
// report an error or fill part of it.
TEST_F(LuCommand, ResultOfWrongSizeIsMadeAnew) {
  define("A", {{4, 3}, {6, 3}});
  define("B", {{1, 2, 3}});
  command("invert", 2, {"A", "B"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  EXPECT_EQ(rowsOf("B"), 2);
  EXPECT_EQ(colsOf("B"), 2);
  expectValues("B", {-0.5, 1.0, 0.5, -0.666667}, 1e-6);
  expectConsistent();
}

// A companion is reused only while its size matches the matrix. Here a 2 x 2 factorisation meets a
// 3 x 3 matrix, so it has to be computed afresh, giving the reciprocals 1/2, 1/4 and 1/5 on the
// diagonal.
TEST_F(LuCommand, CompanionOfAnotherSizeIsReplaced) {
  define("A", {{4, 3}, {6, 3}});
  command("decomposit", 1, {"A"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  // A is made anew with another size; its old companion no longer fits.
  define("A", {{2, 0, 0}, {0, 4, 0}, {0, 0, 5}});
  command("invert", 2, {"A", "B"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("B", {0.5, 0, 0, 0, 0.25, 0, 0, 0, 0.2}, 1e-7);
  EXPECT_EQ(rowsOf(companion("A")), 3);
  expectConsistent();
}

// Variant 9 gives the same inverse as variant 2 but must not leave a factorisation in the library.
TEST_F(LuCommand, UnstoredInverseLeavesNoCompanion) {
  define("A", {{4, 3}, {6, 3}});
  command("invert", 9, {"A", "_01"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  expectValues("_01", {-0.5, 1.0, 0.5, -0.666667}, 1e-6);
  EXPECT_EQ(findMatrixNamed(lib, companion("A")), 0);
}

// The companion and the inverse take the attribute of the matrix, and a solution combines those of
// the matrix and the right-hand side. The inverse is made from the stored companion here, so the
// attribute must survive that path too.
TEST_F(LuCommand, AttributesOfResults) {
  define("K", {{4, 3}, {6, 3}});
  define("F", {{10}, {12}});
  lib.dir[findMatrixNamed(lib, "K")].attr = attr::kAssembled1;
  lib.dir[findMatrixNamed(lib, "F")].attr = attr::kLoadVector;
  command("solve", 3, {"K", "U", "F"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  EXPECT_EQ(lib.dir[findMatrixNamed(lib, companion("K"))].attr, attr::kAssembled1);
  EXPECT_EQ(lib.dir[findMatrixNamed(lib, "U")].attr, attr::kAssembled1 | attr::kLoadVector);
  command("invert", 2, {"K", "KI"});
  ASSERT_EQ(cmdDecomposition(s), 0);
  EXPECT_EQ(lib.dir[findMatrixNamed(lib, "KI")].attr, attr::kAssembled1);
}

// The 2 x 2 system determines only rows 1 and 2 of U. Row 3 must end as the kept 0.25 and not as
// the 99 standing in row 3 of F. luDriver is called directly because the kept entries are passed
// as an argument.
TEST_F(LuCommand, FemVariantRestoresKeptRowsOfATallerVector) {
  // K is the free partition (2 x 2); U and F have a third, constrained row.
  define("K", {{4, 3}, {6, 3}});
  define("F", {{10}, {12}, {99}});
  define("U", {{0}, {0}, {0.25}});
  lib.dir[findMatrixNamed(lib, "F")].attr = attr::kLoadVector;
  const float saved[] = {0, 0, 0.25f};
  KeptEntries kept{saved, 3, 1, 3, 3};
  command("femsolve", 7, {"K", "U", "F"});
  ASSERT_EQ(luDriver(s, 7, &kept), 0);
  expectValues("U", {1, 2, 0.25}, 1e-6);
  EXPECT_EQ(lib.dir[findMatrixNamed(lib, "U")].attr, attr::kDisplacement);
}

// The initializer lists only refer to their elements. They live as long as the braced array of
// cases below; copying a DetLine elsewhere, for example into a vector, would not extend that life.
struct DetLine {
  const char* what;
  std::initializer_list<std::initializer_list<double>> a;
  const char* word;
  const char* line;
};

// The mantissa may lie anywhere from 1 to 20, so 100*100*100 prints as 10E+05 and 0.0625*0.03125 =
// 0.001953125 as 19.53125E-04. Exponents beyond 99 widen to three digits, and either suffix, /s or
// /x, prints the sign alone.
TEST_F(LuCommand, DeterminantLines) {
  const DetLine cases[] = {
      {"diag(100,100,100)", {{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}, "determinan",
       "  Determinant of Matrix = 10.00000000E+05"},
      // Single-precision arithmetic shows in the last digits.
      {"negative, small", {{4, 3}, {6, 3}}, "determinan", "  Determinant of Matrix = -5.99999952E+00"},
      // A mantissa between 12 and 20 is left as it is.
      {"negative exponent", {{0.0625, 0}, {0, 0.03125}}, "determinan",
       "  Determinant of Matrix = 19.53125000E-04"},
      {"three-digit exponent", {{1e30, 0, 0, 0}, {0, 1e30, 0, 0}, {0, 0, 1e30, 0}, {0, 0, 0, 1e30}},
       "determinan", "  Determinant of Matrix = 10.00000095E+119"},
      {"three-digit negative exponent", {{1e-30, 0, 0, 0}, {0, 1e-30, 0, 0}, {0, 0, 1e-30, 0}, {0, 0, 0, -1e-30}},
       "determinan", "  Determinant of Matrix = -1.00000000E-120"},
      {"sign only", {{4, 3}, {6, 3}}, "determinan/s", " Sign of Determinant =  -1."},
      {"sign only, positive", {{2, 0}, {0, 3}}, "determinan/x", " Sign of Determinant =   1."},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh name for each case keeps a companion from an earlier matrix of the same size from
    // being used in place of the new one.
    const std::string name = "D" + std::to_string(++k);
    define(name, c.a);
    command(c.word, 4, {name});
    // Comparing only the text added by this command, and comparing it whole, also catches any
    // extra line such as a warning.
    const std::string before = printFile();
    ASSERT_EQ(cmdDecomposition(s), 0);
    std::string added = printFile().substr(before.size());
    EXPECT_EQ(added, std::string(c.line) + "\n");
  }
}

// A stored factorisation older than its matrix is still used (the commands
// keep it on purpose), but each reuse says so on one warning line; one that
// is newer than the matrix says nothing.
TEST(StoredFactorisation, ReuseOfAnOlderOneIsReported) {
  const std::string a = "read A(2,2)\n  1 1  4.0 3.0\n  2 1  6.0 3.0\nread B(2,1)\n  1 1  10.0\n  2 1  12.0\n";
  // Exactly twice the first A, so the old and the new factorisation give solutions that differ by
  // a factor of 2.
  const std::string again = "read A(2,2)\n  1 1  8.0 6.0\n  2 1  12.0 6.0\n";
  const std::string line = " WARNING: A changed: old factorisation used (delete/s A drops it)\n";
  struct Case {
    const char* what;
    std::string text;
    int warnings;
  };
  // The number is how many commands use a factorisation older than A. Reading, scaling and
  // inverting A in place all make it older, while the command that first creates the companion
  // never counts.
  const Case cases[] = {
      {"read after solve", a + "solve A X B\n" + again + "solve A X B\n", 1},
      {"every reuse", a + "solve A X B\n" + again + "solve A X B\ndeterminan A\ninvert A Ai\n", 3},
      {"scale after decomposit", a + "decomposit A\nscale A 2.0\ndeterminan A\n", 1},
      {"in-place inverse", a + "invert A\nsolve A X B\n", 1},
      {"factorisation newer than A", a + "decomposit A\nsolve A X B\nsolve A Y B\ndeterminan A\n", 0},
      {"dropped with delete/s", a + "solve A X B\n" + again + "delete/s A\nsolve A X B\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestSession t;
    // The run must still return 0: using an outdated factorisation is a warning, not an error.
    EXPECT_EQ(t.run(c.text), 0);
    EXPECT_EQ(t.s.ctl.warnings, c.warnings);
    const std::string prt = t.printFile();
    int found = 0;
    // Counts the occurrences of the full line in the print file, so that the text shown to the
    // user is checked along with the warning counter.
    for (size_t at = prt.find(line); at != std::string::npos; at = prt.find(line, at + 1)) ++found;
    EXPECT_EQ(found, c.warnings) << prt;
  }
  // The old factorisation is what the solution uses: A doubled, X unchanged
  // (1, 2); after delete/s the new A gives half of it.
  testing::TestSession t;
  EXPECT_EQ(t.run(a + "solve A X B\n" + again + "solve A X B\nprint X\ndelete/s A\nsolve A Y B\nprint Y\n"), 0);
  const std::string prt = t.printFile();
  EXPECT_NE(prt.find("   1  1.000000\n   2  2.000000\n"), std::string::npos) << prt;
  EXPECT_NE(prt.find("   1  0.500000\n   2  1.000000\n"), std::string::npos) << prt;
}

}  // namespace
}  // namespace velor
