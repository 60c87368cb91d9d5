#include "solvers/householder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solvers/test_matrices.h"

namespace velor {
namespace {

using testmat::Dense;
using testmat::fromRows;

struct LsqCase {
  const char* name;
  Dense a;
  Dense b;
  int rank;
  std::vector<double> expected;  // column-major cols x m reference solution
};

// Runs the kernel the way the command does: float data widened to double,
// right-hand sides in an array tall enough for the solution.
std::vector<double> run(const Dense& a, const Dense& b, int* rank) {
  std::vector<double> aw(a.v.begin(), a.v.end());
  int ldb = std::max(a.rows, a.cols);
  std::vector<double> bw(ldb * b.cols, 0.0);
  for (int c = 1; c <= b.cols; ++c)
    for (int i = 1; i <= b.rows; ++i) bw[(c - 1) * ldb + i - 1] = b(i, c);
  *rank = householder::leastSquares(a.rows, a.cols, aw.data(), a.rows, b.cols, bw.data(), ldb);
  std::vector<double> x;
  for (int c = 1; c <= b.cols; ++c)
    for (int i = 1; i <= a.cols; ++i) x.push_back(bw[(c - 1) * ldb + i - 1]);
  return x;
}

TEST(Householder, AccuracyTable) {
  const std::vector<LsqCase> cases = {
      {"square nonsymmetric", fromRows({{4, 3}, {6, 3}}), fromRows({{10}, {12}}), 2, {1, 2}},
      {"overdetermined, full column rank",
       fromRows({{1, 1, 0}, {1, 2, 1}, {1, 3, 4}, {1, 4, 9}, {1, 5, 16}}),
       fromRows({{2}, {3}, {7}, {8}, {15}}), 3,
       {1.55714285714, 0.528571428571, 0.642857142857}},
      {"rank-deficient rectangular, two right-hand sides",
       fromRows({{1, 2, 3}, {2, 1, 3}, {0, 1, 1}, {1, 0, 1}, {3, 1, 4}}),
       fromRows({{1, 2}, {0, 1}, {2, -1}, {1, 0}, {-1, 3}}), 2,
       {-0.642857142857, 0.785714285714, 0.142857142857, 0.416666666667, -0.0833333333333,
        0.333333333333}},
      {"underdetermined: minimum-length solution", fromRows({{1, 2, 3, 4}, {2, 0, 1, -1}}),
       fromRows({{10}, {3}}), 2, {1.21229050279, 0.63687150838, 1.40223463687, 0.826815642458}},
      {"zero matrix has rank 0 and a zero solution", fromRows({{0, 0}, {0, 0}, {0, 0}}),
       fromRows({{1}, {2}, {3}}), 0, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int rank = -1;
    std::vector<double> x = run(c.a, c.b, &rank);
    EXPECT_EQ(rank, c.rank);
    ASSERT_EQ(x.size(), c.expected.size());
    for (size_t k = 0; k < x.size(); ++k) EXPECT_NEAR(x[k], c.expected[k], 1e-6) << k;
  }
}

TEST(Householder, HilbertResidual) {
  Dense h = testmat::hilbert(6);
  Dense b = fromRows({{1}, {0}, {0}, {0}, {0}, {1}});
  int rank = 0;
  std::vector<double> x = run(h, b, &rank);
  EXPECT_EQ(rank, 6);
  Dense xf = testmat::zeros(6, 1);
  for (int i = 0; i < 6; ++i) xf.v[i] = static_cast<float>(x[i]);
  EXPECT_LT(testmat::relativeResidual(h, xf, b), 1e-5);
}

TEST(Householder, TransformationIsAnOrthogonalReflection) {
  // Constructed on (3, 4, 0, 12): the pivot becomes -13 (the norm with the
  // opposite sign) and applying it to the same vector zeroes the rest.
  double u[] = {3, 4, 0, 12};
  double up = 0;
  householder::construct(1, 2, 4, u, 1, up);
  EXPECT_NEAR(u[0], -13.0, 1e-12);
  double c[] = {3, 4, 0, 12, 1, 0, 0, 0};
  householder::apply(1, 2, 4, u, 1, up, c, 1, 4, 2);
  EXPECT_NEAR(c[0], -13.0, 1e-12);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(c[i], 0.0, 1e-12);
  // The second column, a unit vector, stays of unit length.
  double n2 = 0;
  for (int i = 4; i < 8; ++i) n2 += c[i] * c[i];
  EXPECT_NEAR(n2, 1.0, 1e-12);
}

}  // namespace
}  // namespace velor
