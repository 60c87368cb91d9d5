/*
 * Checks the symmetric eigenvalue kernel against reference values and against the properties that
 * define an eigendecomposition. Matrices pass through run, which hands the kernel a copy because
 * the eigenvectors overwrite the input array. expectEigenpairs then tests residual, orthonormality
 * and descending order; it needs no reference values, so it also covers the Hilbert and 40x40
 * inputs. Separate tests pin down what those checks leave open: the direction of the vectors and
 * the column order for equal eigenvalues.
 */
#include "solvers/eigen_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solvers/test_matrices.h"

namespace velor {
namespace {

using testmat::Dense;
using testmat::fromRows;

struct EigenResult {
  Dense v;
  std::vector<float> values;
  int unresolved = 0;
};

EigenResult run(const Dense& a) {
  EigenResult r;
  r.v = a;
  r.values.assign(a.rows, 0.0f);
  std::vector<float> e(a.rows, 0.0f);
  r.unresolved = eigen::symmetricEigen(a.rows, r.v.v.data(), r.values.data(), e.data());
  return r;
}

// The symmetric matrix whose lower triangle a holds.
Dense symmetricFromLower(const Dense& a) {
  // Mirroring makes the residual use the matrix the kernel is meant to see: {2,99;1,2} becomes
  // {2,1;1,2}.
  Dense s = a;
  for (int i = 1; i <= a.rows; ++i)
    for (int j = i + 1; j <= a.rows; ++j) s(i, j) = a(j, i);
  return s;
}

// max_k ||A v_k - lambda_k v_k|| / ||A|| and max |V'V - I|.
void expectEigenpairs(const Dense& lowerA, const EigenResult& r) {
  Dense a = symmetricFromLower(lowerA);
  int n = a.rows;
  double worst = 0, orth = 0;
  for (int k = 1; k <= n; ++k) {
    double s = 0;
    for (int i = 1; i <= n; ++i) {
      // Component i of A*v_k - lambda_k*v_k, summed in double so that rounding in the check stays
      // well below the float error being measured.
      double t = -double(r.values[k - 1]) * r.v(i, k);
      for (int j = 1; j <= n; ++j) t += double(a(i, j)) * r.v(j, k);
      s += t * t;
    }
    worst = std::max(worst, std::sqrt(s) / testmat::norm(a));
    for (int l = 1; l <= n; ++l) {
      double dot = 0;
      for (int i = 1; i <= n; ++i) dot += double(r.v(i, k)) * r.v(i, l);
      // The case k == l is included, so this bounds the error in unit length as well as in
      // orthogonality.
      orth = std::max(orth, std::fabs(dot - (k == l ? 1.0 : 0.0)));
    }
  }
  EXPECT_LT(worst, 1e-5);
  EXPECT_LT(orth, 1e-5);
  for (int k = 1; k < n; ++k) EXPECT_GE(r.values[k - 1], r.values[k]);
}

struct EigenCase {
  const char* name;
  Dense a;
  // May be empty, as for the Hilbert matrix; the comparison loop then does nothing and
  // expectEigenpairs alone judges the result.
  std::vector<double> descending;  // reference eigenvalues
};

TEST(EigenKernel, AccuracyTable) {
  const std::vector<EigenCase> cases = {
      {"1x1", fromRows({{5}}), {5}},
      {"2x2 (2,1;1,2)", fromRows({{2, 1}, {1, 2}}), {3, 1}},
      {"symmetric positive definite 4x4",
       fromRows({{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}}),
       {15.3100411763, 8.11859617938, 7.26231750229, 3.30904514202}},
      {"indefinite 3x3", fromRows({{1, 2, 3}, {2, -4, 5}, {3, 5, 0}}),
       {5.9901762187, -1.60491902717, -7.38525719153}},
      {"indefinite 4x4", fromRows({{4, 1, -2, 2}, {1, 2, 0, 1}, {-2, 0, 3, -2}, {2, 1, -2, -1}}),
       {6.84462110723, 2.26853140643, 1.08436446377, -2.19751697744}},
      // The upper triangle is garbage: only the lower one counts.
      {"lower triangle only", fromRows({{2, 99}, {1, 2}}), {3, 1}},
      {"Hilbert 6x6", testmat::hilbert(6), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EigenResult r = run(c.a);
    EXPECT_EQ(r.unresolved, 0);
    // The tolerance scales with the first listed value, not with the one compared: in the positive
    // definite 4x4 case even 3.309 is allowed an error of about 3.1e-5.
    for (size_t k = 0; k < c.descending.size(); ++k)
      EXPECT_NEAR(r.values[k], c.descending[k], 2e-6 * std::fabs(c.descending[0])) << k;
    expectEigenpairs(c.a, r);
  }
}

TEST(EigenKernel, TwoByTwoVectorsAreNormalisedSumAndDifference) {
  EigenResult r = run(fromRows({{2, 1}, {1, 2}}));
  const double h = std::sqrt(0.5);
  // An eigenvector's sign is arbitrary, so the magnitude is compared here and the next two checks
  // hold for either sign.
  EXPECT_NEAR(std::fabs(r.v(1, 1)), h, 1e-6);
  EXPECT_NEAR(r.v(1, 1), r.v(2, 1), 1e-6);   // proportional to (1, 1)
  EXPECT_NEAR(r.v(1, 2), -r.v(2, 2), 1e-6);  // proportional to (1, -1)
}

// The expected columns follow a selection sort that swaps and takes the last of equal maxima. For
// diag(4,4,4), column 3 is swapped to the front, giving 3,2,1; the later of the remaining two is
// then column 1, giving 3,1,2.
TEST(EigenKernel, SortTieRuleTakesTheLaterEqualValue) {
  struct Case {
    const char* name;
    Dense a;
    std::vector<float> values;
    std::vector<int> unitColumn;  // V column k is the unit vector e_(unitColumn[k])
  };
  const std::vector<Case> cases = {
      {"diag(1,3,2)", fromRows({{1, 0, 0}, {0, 3, 0}, {0, 0, 2}}), {3, 2, 1}, {2, 3, 1}},
      {"diag(2,5,2)", fromRows({{2, 0, 0}, {0, 5, 0}, {0, 0, 2}}), {5, 2, 2}, {2, 3, 1}},
      {"diag(4,4,4)", fromRows({{4, 0, 0}, {0, 4, 0}, {0, 0, 4}}), {4, 4, 4}, {3, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EigenResult r = run(c.a);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r.values[k], c.values[k]);
      for (int i = 1; i <= 3; ++i) EXPECT_EQ(r.v(i, k + 1), i == c.unitColumn[k] ? 1.0f : 0.0f);
    }
  }
}

TEST(EigenKernel, LargerMatrixResidualAndOrthonormality) {
  // A deterministic symmetric 40x40 matrix with clustered eigenvalues.
  const int n = 40;
  Dense a = testmat::zeros(n, n);
  uint32_t seed = 12345;
  // Unsigned wraparound keeps the sequence reproducible; the top 24 bits divided by 2^24, less
  // 0.5, give values in [-0.5, 0.5).
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / double(1 << 24) - 0.5;
  };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) a(i, j) = a(j, i) = static_cast<float>(next() + (i == j ? (i % 3) : 0));
  EigenResult r = run(a);
  EXPECT_EQ(r.unresolved, 0);
  expectEigenpairs(a, r);
  // The trace is kept.
  double trace = 0, sum = 0;
  for (int i = 1; i <= n; ++i) trace += a(i, i), sum += r.values[i - 1];
  // The allowance grows with the number of summed values, to 0.004 for n = 40.
  EXPECT_NEAR(sum, trace, 1e-4 * n);
}

}  // namespace
}  // namespace velor
