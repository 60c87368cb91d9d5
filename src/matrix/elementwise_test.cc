/*
 * Runs command scripts through a test session and checks the values left in a matrix, the errors
 * listed in the print file and the consistency of the library. Most scripts are rows of one table,
 * each run in a session of its own, so no matrix carries over between them. Separate tests cover a
 * repeated mass normalisation and the rearrange command.
 */
#include <gtest/gtest.h>

#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"

namespace velor::testing {
namespace {

using V = std::vector<float>;

// One script and its expected outcome. `result` names the matrix read back after the whole script
// has run; a matrix that does not exist is expected to give no values. `errors` holds the complete
// expected list, so an empty one means that the script must raise none.
struct Case {
  const char* what;
  const char* commands;
  const char* result;
  V values;  // row by row
  std::vector<int> errors;
};

// Refused commands are expected to leave their operand as it was. Frequency of 4 gives the root 2
// and 2 x 0.15915494 = 0.3183099, while zero and negative values give 0. In the first mass case
// both columns have generalised mass 4 and are halved; in the second, G shows 6 and 2 because it
// is computed before the columns are scaled. The asymmetry of 1e-9 is finer than a float near 1
// can hold, so both elements become equal.
const Case kCases[] = {
    {"reciprocal", "read A(3,1)\n 1 1 2.0\n 2 1 0.0\n 3 1 -4.0\nend\nreciprocal A", "A", {0.5, 0, -0.25}, {}},
    {"frequency into a new B", "read L(3,1)\n 1 1 4.0\n 2 1 0.0\n 3 1 -1.0\nend\nfrequency L W", "W",
     {2, 0.3183099f, 0, 0, 0, 0}, {}},
    {"frequency into one column", "read L(2,1)\n 1 1 9.0\n 2 1 16.0\nend\ndefine W (2,1)\nfrequency L W", "W",
     {3, 4}, {}},
    {"frequency rows differ", "read L(2,1)\n 1 1 9.0\n 2 1 16.0\nend\ndefine W (3,2) 5.0\nfrequency L W", "W",
     {5, 5, 5, 5, 5, 5}, {41}},
    {"frequency in place", "read L(3,2)\n 1 1 4.0 7.0\n 2 1 9.0 7.0\n 3 1 -1.0 7.0\nend\nfrequency L L", "L",
     {2, 0.3183099f, 3, 0.4774648f, 0, 0}, {}},
    {"frequency without a result", "read L(2,1)\n 1 1 9.0\n 2 1 16.0\nend\nfrequency L", "L", {9, 16}, {139}},
    {"normalize by the largest element", "read A(3,1)\n 1 1 1.0\n 2 1 -4.0\n 3 1 2.0\nend\nnormalize A", "A",
     {0.25, -1, 0.5}, {}},
    {"normalize to a value, per column",
     "read A(2,2)\n 1 1 1.0 0.0\n 2 1 -2.0 0.0\nend\nnormalize A 4.0", "A", {2, 0, -4, 0}, {}},
    {"normalize a missing matrix", "normalize Q", "Q", {}, {92}},
    {"normalize row r to v", "read A(2,2)\n 1 1 2.0 -4.0\n 2 1 4.0 2.0\nend\nnormalize/dof A 2 1.0", "A",
     {0.5, -2, 1, 1}, {}},
    {"normalize row option found in a longer word",
     "read A(2,1)\n 1 1 2.0\n 2 1 4.0\nend\nnormalize/massdof A 1 3.0", "A", {3, 6}, {}},
    {"normalize row without its number", "read A(2,1)\n 1 1 2.0\n 2 1 4.0\nend\nnormalize/dof A 1.0", "A",
     {2, 4}, {93}},
    {"normalize row outside A", "read A(2,1)\n 1 1 2.0\n 2 1 4.0\nend\nnormalize/dof A 3", "A", {2, 4}, {94}},
    {"a name on the line does not select the row variant",
     "read dof(2,1)\n 1 1 2.0\n 2 1 4.0\nend\nnormalize/x dof", "dof", {0.5, 1}, {}},
    {"normalize by the mass: generalised mass one",
     "read P(2,2)\n 1 1 1.0 1.0\n 2 1 1.0 -1.0\nend\nread M(2,2)\n 1 1 2.0 0.0\n 2 1 0.0 2.0\nend\n"
     "normalize/mass P M G", "P", {0.5, 0.5, 0.5, -0.5}, {}},
    {"the generalised mass matrix of the given vectors",
     "read P(2,2)\n 1 1 1.0 1.0\n 2 1 1.0 -1.0\nend\nread M(2,2)\n 1 1 2.0 1.0\n 2 1 1.0 2.0\nend\n"
     "normalize/mass P M G", "G", {6, 0, 0, 2}, {}},
    {"mass variant without a mass matrix", "read P(2,1)\n 1 1 1.0\n 2 1 1.0\nend\nnormalize/mass P Q G", "P",
     {1, 1}, {95}},
    {"mass matrix of the wrong size",
     "read P(2,1)\n 1 1 1.0\n 2 1 1.0\nend\ndefine M (3,3) 1.0\nnormalize/mass P M G", "P", {1, 1}, {95}},
    {"generalised mass matrix of the wrong size",
     "read P(2,1)\n 1 1 1.0\n 2 1 1.0\nend\ndefine M (2,2) 1.0\ndefine G (2,2)\nnormalize/mass P M G", "P",
     {1, 1}, {95}},
    {"symmetric matrix", "read A(2,2)\n 1 1 1.0 2.0\n 2 1 2.0 1.0\nend\nsymmetrych A", "A", {1, 2, 2, 1}, {}},
    {"tiny asymmetry passes", "read A(2,2)\n 1 1 1.0 1.0\n 2 1 1.000000001 1.0\nend\nsymmetrych A", "A",
     {1, 1, 1, 1}, {}},
    {"asymmetry of 1e-3", "read A(2,2)\n 1 1 1.0 1.0\n 2 1 1.001 1.0\nend\nsymmetrych A", "A",
     {1, 1, 1.001f, 1}, {123}},
    {"symmetry of a non-square matrix", "define A (2,3)\nsymmetrych A", "A", {0, 0, 0, 0, 0, 0}, {122}},
    {"symmetry of a missing matrix", "symmetrych Q", "Q", {}, {167}},
};

TEST(Elementwise, Table) {
  for (const auto& c : kCases) {
    TestSession t;
    t.run(std::string(c.commands) + "\n");
    const V got = rowWise(t.s, c.result);
    // The sizes must agree before the loop below indexes both vectors; a mismatch ends the whole
    // table, not just this case.
    ASSERT_EQ(got.size(), c.values.size()) << c.what;
    for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.values[k], 1e-6) << c.what << " at " << k;
    EXPECT_EQ(listedErrors(t.printFile()), c.errors) << c.what;
    std::string why;
    // Also checked after refused commands, which must not leave slots or directory entries half
    // changed.
    EXPECT_TRUE(libraryConsistent(t.s.lib, &why)) << c.what << ": " << why;
  }
}

// G holds the products of the vectors as they were before scaling, so one run would leave 39 and
// 43 on its diagonal. Only the second run shows the masses of the normalised vectors, and it also
// reuses the existing G.
TEST(Elementwise, MassNormalisationIsIdempotent) {
  TestSession t;
  t.run("read P(3,2)\n 1 1 1.0 2.0\n 2 1 3.0 -1.0\n 3 1 0.5 4.0\nend\n"
        "read M(3,3)\n 1 1 4.0 1.0 0.0\n 2 1 1.0 3.0 0.5\n 3 1 0.0 0.5 2.0\nend\n"
        "normalize/mass P M G\nnormalize/mass P M G\n");
  // The second run sees vectors of generalised mass one.
  const V g = rowWise(t.s, "G");
  // Elements 0 and 3 are the diagonal of the 2 x 2 matrix, read row by row. The others are not
  // checked: these columns are not orthogonal with respect to M, so they stay near 0.34.
  EXPECT_NEAR(g[0], 1.0, 1e-5);
  EXPECT_NEAR(g[3], 1.0, 1e-5);
}

// The two values differ so that an exchange of A and B would show. The command must also be
// accepted without an error.
TEST(Elementwise, RearrangeDoesNothing) {
  TestSession t;
  t.run("define A (1,1) 3.0\ndefine B (1,1) 4.0\nrearrange A B\n");
  EXPECT_EQ(rowWise(t.s, "A"), (V{3}));
  EXPECT_EQ(rowWise(t.s, "B"), (V{4}));
  EXPECT_TRUE(listedErrors(t.printFile()).empty());
}

}  // namespace
}  // namespace velor::testing
