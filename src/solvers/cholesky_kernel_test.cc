/*
 * Checks the Cholesky kernel on small dense matrices: factors and failed rows against a table,
 * then solutions by reference values and residuals. The solve tests first require an empty failure
 * list, because solve divides by the factor's diagonal.
 */
#include "solvers/cholesky_kernel.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/test_matrices.h"

namespace velor {
namespace {

using testmat::Dense;
using testmat::fromRows;

// With an empty expected list the value loop does not run, so such a case pins down the reported
// rows alone.
struct FactorCase {
  const char* name;
  Dense a;
  std::vector<int> failed;
  std::vector<float> expected;  // column-major upper factor (empty: not checked)
};

// In the 2x2 case the factor is 2, then 2 / 2 = 1, then sqrt(3 - 1) = 1.414214; the zero below the
// diagonal comes second in column order.
TEST(CholeskyKernel, FactorTable) {
  const std::vector<FactorCase> cases = {
      {"2x2", fromRows({{4, 2}, {2, 3}}), {}, {2, 0, 1, 1.414214f}},
      {"1x1", fromRows({{9}}), {}, {3}},
      {"4x4 reference", fromRows({{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}}), {},
       {3.16227766017f, 0, 0, 0, 0.632455532034f, 2.75680975042f, 0, 0, 0.948683298051f,
        0.145095250022f, 2.84234891743f, 0, 0.316227766017f, 0.652928625099f, 1.26840977749f,
        2.20563388778f}},
      {"zero first pivot", fromRows({{0, 1}, {1, 3}}), {1}, {0, 0, 0, 0}},
      {"indefinite, last row fails", fromRows({{1, 2}, {2, 1}}), {2}, {}},
      {"indefinite, middle row fails", fromRows({{1, 2, 0}, {2, 1, 0}, {0, 0, 5}}), {2}, {}},
      {"semi-definite", fromRows({{1, 1}, {1, 1}}), {2}, {}},
      // Only the upper triangle is read.
      {"lower triangle ignored", fromRows({{4, 2}, {-50, 3}}), {}, {2, 0, 1, 1.414214f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Dense u = testmat::zeros(c.a.rows, c.a.rows);
    u.v.assign(u.v.size(), 5.0f);  // must be cleared
    EXPECT_EQ(cholesky::factorise(c.a.rows, c.a.v.data(), u.v.data()), c.failed);
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(u.v[k], c.expected[k], 1e-6) << k;
  }
}

// Both right-hand sides are solved in one call. The second column, with a lone 1 in row 4, has no
// reference values and is covered by the residual.
TEST(CholeskyKernel, SolveMatchesReferenceAndResidual) {
  Dense a = fromRows({{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}});
  Dense u = testmat::zeros(4, 4);
  ASSERT_TRUE(cholesky::factorise(4, a.v.data(), u.v.data()).empty());
  Dense b = fromRows({{1, 0}, {2, 0}, {3, 0}, {4, 1}});
  Dense x = b;
  cholesky::solve(4, u.v.data(), 2, x.v.data(), 4);
  const float ref[] = {-0.00435219283562f, 0.118513558755f, 0.110478741212f, 0.475058587211f};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(x.v[k], ref[k], 2e-6);
  EXPECT_LT(testmat::relativeResidual(a, x, b), 1e-5);
}

// Hilbert matrices are badly conditioned, so x may lose digits in single precision while the
// residual stays small.
TEST(CholeskyKernel, HilbertResidual) {
  Dense h = testmat::hilbert(6);
  Dense u = testmat::zeros(6, 6);
  ASSERT_TRUE(cholesky::factorise(6, h.v.data(), u.v.data()).empty());
  Dense b = fromRows({{1}, {0}, {0}, {0}, {0}, {1}});
  Dense x = b;
  cholesky::solve(6, u.v.data(), 1, x.v.data(), 6);
  EXPECT_LT(testmat::relativeResidual(h, x, b), 1e-5);
}

}  // namespace
}  // namespace velor
