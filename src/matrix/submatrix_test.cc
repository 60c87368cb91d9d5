/*
 * Runs command text through a test session and checks what the submatrix and partition commands
 * leave behind. The table-driven tests compare the listed error numbers and ask libraryConsistent
 * whether the library still hangs together; the submatrix table also compares A and B in full.
 * Other tests look straight into the session's library for masks, companion matrices and line
 * stamps. The last one calls makeBlocks without a command line. Every run starts from a new
 * session, so no mask, matrix or error carries over.
 */
#include "matrix/submatrix.h"

#include <gtest/gtest.h>

#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"

namespace velor::testing {
namespace {

using V = std::vector<float>;

// A is 2 x 2, B is 4 x 5 with B(i,j) = 10 i + j, K is 5 x 5 likewise.
constexpr const char* kSetUp =
    "define A (2,2)\nread A\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\n"
    "define B (4,5)\nread B\n 1 1 11.0 12.0 13.0 14.0 15.0\n 2 1 21.0 22.0 23.0 24.0 25.0\n"
    " 3 1 31.0 32.0 33.0 34.0 35.0\n 4 1 41.0 42.0 43.0 44.0 45.0\nend\n";

// One run after kSetUp. Both matrices are given in full even where a command should leave them
// alone, so an error case also proves that nothing was changed.
struct Case {
  const char* what;
  const char* commands;
  V a, b;  // A and B afterwards, row by row
  // Compared as a whole and in order; an empty list means that no error may be listed.
  std::vector<int> errors;
};

// These two must match the values read in by kSetUp, since they stand for "unchanged" in the
// table.
const V kA = {1, 2, 3, 4};
const V kB = {11, 12, 13, 14, 15, 21, 22, 23, 24, 25, 31, 32, 33, 34, 35, 41, 42, 43, 44, 45};

// Positions count from 0 in the row-wise list: row 3 column 4 of B is 5 * 2 + 3 = 13. kB has to be
// defined above kCases, because the table's initialisation copies it through this function.
V withB(std::initializer_list<std::pair<int, float>> changes) {
  V b = kB;
  for (auto [k, v] : changes) b[k] = v;  // k = 5 (i - 1) + (j - 1)
  return b;
}

// In the masked cases the mask entries name the rows and columns of B. With rows 1, 4 and columns
// 3, 5, A(2,1) = 3 lands in B(4,3), position 17. Order counts: mask 4 1 copies B(4,4), B(4,1),
// B(1,4), B(1,1), giving 44, 41, 14, 11. A zero entry is passed over: mask 0 2 adds only A(2,2),
// so B(2,2) becomes 22 + 4 = 26.
const Case kCases[] = {
    {"addsm into the top-left corner", "addsm A B", kA, withB({{0, 12}, {1, 14}, {5, 24}, {6, 26}}), {}},
    {"stosm at row 3 column 4", "stosm A B 3 4", kA, withB({{13, 1}, {14, 2}, {18, 3}, {19, 4}}), {}},
    {"copysm from row 3 column 4", "copysm A B 3 4", {34, 35, 44, 45}, kB, {}},
    {"rmvsm clears the window", "rmvsm A B 1 1", {11, 12, 21, 22}, withB({{0, 0}, {1, 0}, {5, 0}, {6, 0}}), {}},
    {"four integers give a smaller window", "stosm A B 2 2 2 3", kA, withB({{6, 1}, {7, 2}}), {}},
    {"one integer: the column starts at 1", "stosm A B 3", kA, withB({{10, 1}, {11, 2}, {15, 3}, {16, 4}}), {}},
    {"window beyond B", "addsm A B 4 1", kA, kB, {21}},
    {"window beyond the last column", "addsm A B 1 5", kA, kB, {21}},
    {"origin below 1", "addsm A B 0 1", kA, kB, {21}},
    {"window larger than A", "stosm A B 1 1 3 3", kA, kB, {163}},
    {"A missing", "addsm Q B", kA, kB, {19}},
    {"B missing", "addsm A Q", kA, kB, {20}},
    {"masked stosm", "mask 3 5\nmask/row 1 4\nstosm/m A B", kA, withB({{2, 1}, {4, 2}, {17, 3}, {19, 4}}), {}},
    {"masked addsm skips zero entries", "mask 0 2\naddsm/m A B", kA, withB({{6, 26}}), {}},
    {"masked copysm", "mask 4 1\ncopysm/m A B", {44, 41, 14, 11}, kB, {}},
    {"masked rmvsm", "mask 2 3\nrmvsm/m A B", {22, 23, 32, 33}, withB({{6, 0}, {7, 0}, {11, 0}, {12, 0}}), {}},
    {"row mask beyond B", "mask 5 1\nstosm/m A B", kA, kB, {22}},
    {"column mask beyond B", "mask/row 1 2\nmask/col 1 6\nstosm/m A B", kA, kB, {23}},
    {"mask without integers", "mask\nstosm/m A B", kA, kB, {68}},
};

TEST(Submatrix, Table) {
  for (const auto& c : kCases) {
    TestSession t;
    t.run(std::string(kSetUp) + c.commands + "\n");
    EXPECT_EQ(rowWise(t.s, "A"), c.a) << c.what;
    EXPECT_EQ(rowWise(t.s, "B"), c.b) << c.what;
    EXPECT_EQ(listedErrors(t.printFile()), c.errors) << c.what;
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << c.what << ": " << why;
  }
}

// A plain mask fills both lists, and mask/row then replaces the row list alone. Entries count from
// 1, and the 0 in place 2 shows that the earlier 5 is gone from the rows.
TEST(Submatrix, MaskRowKeepsTheColumnList) {
  TestSession t;
  t.run("mask 3 5\nmask/row 2\n");
  EXPECT_EQ(t.s.lib.rowMask[1], 2);
  EXPECT_EQ(t.s.lib.rowMask[2], 0);
  EXPECT_EQ(t.s.lib.colMask[1], 3);
  EXPECT_EQ(t.s.lib.colMask[2], 5);
}

// A factorisation kept under B's name plus kMarker is stale once B changes. Three of the commands
// write to B; copysm only reads it, so there the companion must survive.
TEST(Submatrix, ChangingBDropsItsStoredFactorisation) {
  for (const char* command : {"addsm A B", "stosm A B", "rmvsm A B", "copysm A B"}) {
    TestSession t;
    t.run(std::string(kSetUp));
    // A companion of B, as a stored factorisation would be.
    Library& lib = t.s.lib;
    lib.argName[1].assign(std::string("B") + kMarker);
    lib.newRows = 1;
    lib.newCols = 1;
    // Stops the test on failure: without a companion in the library, its absence later would prove
    // nothing.
    ASSERT_EQ(createMatrix(t.s, 3, 1), 0);
    storeOperand(t.s, 1);
    t.run(std::string(command) + "\n");
    const bool kept = findMatrixNamed(lib, std::string("B") + kMarker) != 0;
    EXPECT_EQ(kept, std::string(command) == "copysm A B") << command;
  }
}

// Heights 2, 3 and widths 1, 4 cut the 5 x 5 source after row 2 and column 1, so Pbb starts at
// K(3,2) = 32.
TEST(Partition, CutsIntoNamedBlocks) {
  TestSession t;
  t.run(
      "define K (5,5)\nread K\n 1 1 11.0 12.0 13.0 14.0 15.0\n 2 1 21.0 22.0 23.0 24.0 25.0\n"
      " 3 1 31.0 32.0 33.0 34.0 35.0\n 4 1 41.0 42.0 43.0 44.0 45.0\n 5 1 51.0 52.0 53.0 54.0 55.0\nend\n"
      "partition K P(2,3|1,4)\n");
  EXPECT_EQ(matrixSize(t.s, "Paa"), (std::pair<int, int>{2, 1}));
  EXPECT_EQ(matrixSize(t.s, "Pab"), (std::pair<int, int>{2, 4}));
  EXPECT_EQ(matrixSize(t.s, "Pba"), (std::pair<int, int>{3, 1}));
  EXPECT_EQ(matrixSize(t.s, "Pbb"), (std::pair<int, int>{3, 4}));
  EXPECT_EQ(rowWise(t.s, "Paa"), (V{11, 21}));
  EXPECT_EQ(rowWise(t.s, "Pbb"), (V{32, 33, 34, 35, 42, 43, 44, 45, 52, 53, 54, 55}));
  // The source must come through whole: 25 values, the last still K(5,5) = 55.
  EXPECT_EQ(rowWise(t.s, "K").size(), 25u);
  EXPECT_EQ(rowWise(t.s, "K")[24], 55);
  EXPECT_TRUE(listedErrors(t.printFile()).empty()) << t.printFile();
  const MatEntry& k = t.s.lib.dir[findMatrixNamed(t.s.lib, "K")];
  const MatEntry& b = t.s.lib.dir[findMatrixNamed(t.s.lib, "Pba")];
  EXPECT_EQ(b.lineStamp, k.lineStamp);
  std::string why;
  EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << why;
}

// Each case makes its own source matrix, if it needs one.
struct PartitionCase {
  const char* what;
  const char* commands;
  std::vector<int> errors;
  std::vector<const char*> blocks;  // matrices that exist afterwards
};

TEST(Partition, Errors) {
  // A block that fails does not stop the others. Heights 0, 2 give error 26 for Paa, yet Pba is
  // made. In the last case Kaa is made, then the second block would take the name of the source
  // Kab and is refused with 165. Prefix789 has 9 characters, one more than kMaxBlockPrefix.
  const PartitionCase cases[] = {
      {"source missing", "partition Q P(1|1)", {77}, {}},
      {"no bar", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(1,1)", {80}, {}},
      {"source made by define: blocks stay", "define K (2,2) 1.0\npartition K P(1,1|2)", {79}, {"Paa", "Pba"}},
      {"blocks beyond the source", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(1,2|2)",
       {21}, {"Paa", "Pba"}},
      // A size left out is no zero: the line is refused as a whole.
      {"no sizes at all", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(|)", {80}, {}},
      {"a size left out", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(1,|2)", {80}, {}},
      {"a real for a size", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(1.0,1|2)", {80}, {}},
      {"zero height", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K P(0,2|2)", {26}, {"Pba"}},
      {"prefix too long", "read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K Prefix789(1,1|2)", {164}, {}},
      {"block named like the source", "read Kab(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition Kab K(2|1,1)",
       {165}, {"Kaa", "Kab"}},
  };
  for (const auto& c : cases) {
    TestSession t;
    t.run(std::string(c.commands) + "\n");
    EXPECT_EQ(listedErrors(t.printFile()), c.errors) << c.what;
    for (const char* b : c.blocks) EXPECT_NE(findMatrixNamed(t.s.lib, b), 0) << c.what << ": " << b;
    std::string why;
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << c.what << ": " << why;
  }
}

// The two letters added keep each block's name apart from K, so the source is not replaced.
TEST(Partition, PrefixMayEqualTheSource) {
  TestSession t;
  t.run("read K(2,2)\n 1 1 1.0 2.0\n 2 1 3.0 4.0\nend\npartition K K(1,1|1,1)\n");
  EXPECT_EQ(rowWise(t.s, "Kab"), (V{2}));
  EXPECT_EQ(rowWise(t.s, "Kba"), (V{3}));
  EXPECT_EQ(rowWise(t.s, "K"), (V{1, 2, 3, 4}));
}

TEST(MakeBlocks, CutsTheMatrixInSlotTwo) {
  TestSession t;
  t.run("read M(3,3)\n 1 1 1.0 2.0 3.0\n 2 1 4.0 5.0 6.0\n 3 1 7.0 8.0 9.0\nend\n");
  Library& lib = t.s.lib;
  lib.argName[2].assign("M");
  int i = 0;
  // makeBlocks expects its source already loaded in slot 2 and the index in found[2], so both are
  // set up by hand here.
  ASSERT_EQ(fetchOperand(t.s, 2, i), 1);
  lib.found[2] = static_cast<int8_t>(i);
  const int heights[] = {2, 1}, widths[] = {1, 2};
  EXPECT_EQ(makeBlocks(t.s, "Kf", heights, widths), 0);
  EXPECT_EQ(rowWise(t.s, "Kfaa"), (V{1, 4}));
  EXPECT_EQ(rowWise(t.s, "Kfab"), (V{2, 3, 5, 6}));
  EXPECT_EQ(rowWise(t.s, "Kfba"), (V{7}));
  EXPECT_EQ(rowWise(t.s, "Kfbb"), (V{8, 9}));
  std::string why;
  EXPECT_TRUE(libraryConsistent(lib, &why)) << why;
}

}  // namespace
}  // namespace velor::testing
