#include <gtest/gtest.h>

#include <cmath>

#include "core/handlers.h"
#include "core/test_harness.h"
#include "matrix/matrix_test_support.h"
#include "solvers/solver_fixture.h"

namespace velor {
namespace {

class EigenCommand : public testing_solvers::SolverFixture {};

TEST_F(EigenCommand, ResultsAndAUnchanged) {
  define("A", {{2, 1}, {1, 2}});
  command("eigen", 1, {"A", "V", "L"});
  ASSERT_EQ(cmdEigen(s), 0);
  expectValues("L", {3, 1}, 1e-6);
  const double h = std::sqrt(0.5);
  std::vector<float> v = stored("V");
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NEAR(std::fabs(v[0]), h, 1e-6);
  EXPECT_NEAR(v[0], v[1], 1e-6);
  EXPECT_NEAR(v[2], -v[3], 1e-6);
  // A following command sees A as it was.
  expectValues("A", {2, 1, 1, 2}, 0);
  // Fetching A into slot 1 also checks the working copy, not just the stored one; index 1 is
  // a(2,1).
  int i = 0;
  lib.argName[1] = MatName("A");
  ASSERT_EQ(fetchOperand(s, 1, i), 1);
  EXPECT_EQ(lib.work[1][1], 1.0f);
  expectConsistent();
}

TEST_F(EigenCommand, ExistingShortLReceivesTheLargestValues) {
  define("A", {{4, 1, -2, 2}, {1, 2, 0, 1}, {-2, 0, 3, -2}, {2, 1, -2, -1}});
  // In column-major order L is 0,0,9,9. Its two rows take the two largest of four eigenvalues, and
  // the second column must keep its nines.
  define("L", {{0, 9}, {0, 9}});
  command("eigen", 1, {"A", "V", "L"});
  ASSERT_EQ(cmdEigen(s), 0);
  expectValues("L", {6.84462110723, 2.26853140643, 9, 9}, 3e-6);
  EXPECT_EQ(rowsOf("V"), 4);
}

TEST_F(EigenCommand, DiagonalAndOneByOne) {
  define("D", {{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
  command("eigen", 1, {"D", "V", "L"});
  ASSERT_EQ(cmdEigen(s), 0);
  expectValues("L", {3, 2, 1}, 0);
  // Read by columns, V is e2, e3, e1: the diagonal positions of 3, 2 and 1.
  expectValues("V", {0, 1, 0, 0, 0, 1, 1, 0, 0}, 0);
  define("F", {{5}});
  command("eigen", 1, {"F", "V1", "L1"});
  ASSERT_EQ(cmdEigen(s), 0);
  expectValues("L1", {5}, 0);
  expectValues("V1", {1}, 0);
}

// Eigenvalues that overflowed, every one of them, have no spread in
// decades: the stiff-spectrum warning says nothing of them.
TEST_F(EigenCommand, OnlyInfiniteEigenvaluesGiveNoSpreadWarning) {
  const float inf = INFINITY;
  define("D", {{inf, 0}, {0, inf}});
  command("eigen", 1, {"D", "V", "L"});
  const int warningsBefore = s.ctl.warnings;
  ASSERT_EQ(cmdEigen(s), 0);
  std::vector<float> l = stored("L");
  ASSERT_EQ(l.size(), 2u);
  ASSERT_TRUE(std::isinf(l[0]) && std::isinf(l[1]) && l[1] > 0);
  EXPECT_EQ(s.ctl.warnings, warningsBefore);
}

// Values near the top of single precision: a (1 -1 -2; -1 0 0; -2 0 0),
// whose eigenvalues are a (1 +- sqrt 21) / 2 and 0.  Unscaled, the sums of
// squares of the reduction overflowed and the values came out 6 % off.
TEST_F(EigenCommand, ValuesNearTheTopOfTheRangeAreRight) {
  const float a = 8.0e37f;
  define("A", {{a, -a, -2 * a}, {-a, 0, 0}, {-2 * a, 0, 0}});
  command("eigen", 1, {"A", "V", "L"});
  ASSERT_EQ(cmdEigen(s), 0);
  std::vector<float> l = stored("L");
  ASSERT_EQ(l.size(), 3u);
  const double root = std::sqrt(21.0);
  EXPECT_NEAR(l[0] / a, (1 + root) / 2, 1e-5);
  EXPECT_NEAR(l[1] / a, 0.0, 1e-5);
  EXPECT_NEAR(l[2] / a, (1 - root) / 2, 1e-5);
  std::vector<float> v = stored("V");
  // The first vector is along (1 + sqrt 21, -2, -4) / 2, normalised.
  const double x = (1 + root) / 2, norm = std::sqrt(x * x + 1 + 4);
  EXPECT_NEAR(std::fabs(v[0]), x / norm, 1e-5);
  EXPECT_NEAR(std::fabs(v[1]), 1 / norm, 1e-5);
  EXPECT_NEAR(std::fabs(v[2]), 2 / norm, 1e-5);
}

TEST_F(EigenCommand, ErrorTable) {
  define("A", {{2, 1}, {1, 2}});
  define("R", {{1, 2, 3}, {4, 5, 6}});
  define("V3", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  define("L3", {{0}, {0}, {0}});
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int code;
  };
  // A missing A gives 26 when V is new, but 33 when V already exists.
  const std::vector<Case> cases = {
      {"non-square A", {"R", "V", "L"}, 33},
      {"V of another size", {"A", "V3", "L"}, 33},
      {"L with more rows", {"A", "V", "L3"}, 33},
      {"missing A, new V", {"NOA", "V", "L"}, 26},
      {"missing A, existing V", {"NOA", "V3", "L"}, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int count = lib.matCount;
    // The names are filled in by hand below, so found holds the matrix index, or 0 for a name that
    // cannot be fetched.
    command("eigen", 1, {});
    for (size_t k = 0; k < c.names.size(); ++k) {
      lib.argName[k + 1] = MatName(c.names[k]);
      int i = 0;
      lib.found[k + 1] = static_cast<int8_t>(fetchOperand(s, static_cast<int>(k + 1), i) ? i : 0);
    }
    EXPECT_EQ(cmdEigen(s), 1);
    EXPECT_EQ(errors(), std::vector<int>{c.code});
    // A refused command must not leave a newly created result behind.
    EXPECT_EQ(lib.matCount, count);
  }
}

// Error 34 says the other results were stored: the error menu after it
// keeps the V and L that the failed line created (a matrix of not-a-numbers
// never settles).
TEST(EigenRun, UnsettledValueKeepsTheNewResults) {
  testing::TestSession t;
  EXPECT_EQ(t.run("define A(2,2) 3.0E38\nscale A 10.0\nsub A A N\neigen N V L\n"), 1);
  EXPECT_EQ(testing::listedErrors(t.printFile()), std::vector<int>{34});
  EXPECT_EQ(testing::matrixSize(t.s, "V"), std::make_pair(2, 2));
  EXPECT_EQ(testing::matrixSize(t.s, "L"), std::make_pair(2, 1));
}

}  // namespace
}  // namespace velor
