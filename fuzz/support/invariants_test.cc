// Each invariant the fuzz targets check holds for the real kernels' results
// and fails for the same results with a fault planted in them: one value
// off by a part in a thousand, a status that hides a warning.
#include "support/invariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solvers/cholesky_kernel.h"
#include "solvers/eigen_kernel.h"
#include "solvers/lu_kernel.h"

namespace velor::fuzz {
namespace {

// The stiffness of a chain of n unit springs fixed at one end: symmetric,
// positive definite, and its values span the range a model's do.
std::vector<float> chain(int n) {
  std::vector<float> a(static_cast<size_t>(n) * n, 0.0f);
  for (int i = 0; i < n; ++i) {
    a[i * n + i] = i + 1 < n ? 2.0f : 1.0f;
    if (i + 1 < n) a[i * n + i + 1] = a[(i + 1) * n + i] = -1.0f;
  }
  return a;
}

struct Lu {
  std::vector<float> f;
  std::vector<int16_t> pivot;
};
Lu factorLu(int n, const std::vector<float>& a) {
  Lu lu{a, std::vector<int16_t>(n)};
  int16_t sign = 1;
  std::vector<float> scale(n);
  EXPECT_TRUE(lu::decompose(n, lu.f.data(), lu.pivot.data(), sign, scale.data()));
  return lu;
}

TEST(FuzzInvariants, ExitStatusAgreesWithThePrintFile) {
  const std::string warned = " type a\n WARNING: error 63\n";
  const std::string menu = " nosuch\n  No VELOR.HLP file. Error_Code =   24\n";
  const std::string early = " stop\n the run stopped at line 2: 1 line of run.dat was not run\n";
  EXPECT_EQ(statusVerdict(0, " type a\n"), "");
  EXPECT_EQ(statusVerdict(3, warned), "");
  EXPECT_EQ(statusVerdict(1, menu + warned), "");
  EXPECT_EQ(statusVerdict(1, early), "");
  // Planted: the status the faults of the past gave.
  EXPECT_NE(statusVerdict(0, warned), "");
  EXPECT_NE(statusVerdict(3, menu), "");
  EXPECT_NE(statusVerdict(0, menu), "");
  EXPECT_NE(statusVerdict(0, early), "");
  EXPECT_NE(statusVerdict(3, "     ----------------------------- << Error Messages >>\n"), "");
  // Lines that only quote the words are none of these.
  EXPECT_EQ(statusVerdict(0, " type WARNING: x\n"), "");
  EXPECT_EQ(statusVerdict(0, "Output File .......... Error_Code =.prt\n"), "");
}

TEST(FuzzInvariants, SolveResidualCatchesAnErrorOfOnePartInAThousand) {
  for (int n : {3, 30, 100}) {
    SCOPED_TRACE(n);
    const std::vector<float> a = chain(n);
    std::vector<float> b(n, 0.0f);
    b[n - 1] = 1.0f;  // a unit tip load: x(i) = i + 1
    Lu lu = factorLu(n, a);
    std::vector<float> x = b;
    lu::substitute(n, lu.f.data(), lu.pivot.data(), 1, x.data(), n);
    EXPECT_EQ(solveVerdict(n, 1, a, x, n, b, n), "");
    for (int k : {0, n / 2, n - 1}) {
      std::vector<float> planted = x;
      planted[k] *= 1.001f;
      EXPECT_NE(solveVerdict(n, 1, a, planted, n, b, n), "") << k;
    }
  }
}

TEST(FuzzInvariants, InverseCatchesAPlantedError) {
  const int n = 12;
  const std::vector<float> a = chain(n);
  Lu lu = factorLu(n, a);
  std::vector<float> ai(static_cast<size_t>(n) * n);
  lu::invert(n, lu.f.data(), lu.pivot.data(), ai.data());
  EXPECT_EQ(inverseVerdict(n, a, ai), "");
  ai[5 * n + 3] *= 1.001f;
  EXPECT_NE(inverseVerdict(n, a, ai), "");
}

// Rows whose largest values tie once scaled: the pivot falls on the second
// row, the multiplier is 4/3, and the rounding of the factors puts an error
// of a rounding of 1/3 where the inverse is exactly 0.  The residual of such
// a result is within what the factors' rounding answers for; an error of a
// part in a thousand is not.
TEST(FuzzInvariants, ResidualsAllowTheFactorsOfScaledPivoting) {
  const int n = 2;
  const std::vector<float> a = {-4.0f, -3.0f, 0.0f, 3.0f};  // rows (-4 0) and (-3 3)
  Lu lu = factorLu(n, a);
  std::vector<float> ai(static_cast<size_t>(n) * n);
  lu::invert(n, lu.f.data(), lu.pivot.data(), ai.data());
  EXPECT_EQ(inverseVerdict(n, a, ai), "");
  std::vector<float> e2 = {0.0f, 1.0f}, x = e2;
  lu::substitute(n, lu.f.data(), lu.pivot.data(), 1, x.data(), n);
  EXPECT_EQ(solveVerdict(n, 1, a, x, n, e2, n), "");
  for (int k = 0; k < n * n; ++k) {
    if (std::fabs(ai[k]) < 0.1f) continue;  // the exact zero and its rounding
    std::vector<float> planted = ai;
    planted[k] *= 1.001f;
    EXPECT_NE(inverseVerdict(n, a, planted), "") << k;
  }
  std::vector<float> planted = x;
  planted[1] *= 1.001f;
  EXPECT_NE(solveVerdict(n, 1, a, planted, n, e2, n), "");
}

TEST(FuzzInvariants, FactorCatchesAPlantedError) {
  const int n = 12;
  const std::vector<float> a = chain(n);
  std::vector<float> u(static_cast<size_t>(n) * n, 0.0f);
  EXPECT_TRUE(cholesky::factorise(n, a.data(), u.data()).empty());
  EXPECT_EQ(factorVerdict(n, a, u), "");
  std::vector<float> planted = u;
  planted[7 * n + 6] *= 1.001f;
  EXPECT_NE(factorVerdict(n, a, planted), "");
  planted = u;
  planted[2 * n + 5] = 1.0e-3f;  // below the diagonal
  EXPECT_NE(factorVerdict(n, a, planted), "");
}

TEST(FuzzInvariants, EigenCatchesAPlantedError) {
  const int n = 10;
  const std::vector<float> a = chain(n);
  std::vector<float> v = a, d(n), e(n);
  ASSERT_EQ(eigen::symmetricEigen(n, v.data(), d.data(), e.data()), 0);
  EXPECT_EQ(eigenVerdict(n, n, a, v, d), "");
  std::vector<float> l = d;
  l[0] *= 1.001f;
  EXPECT_NE(eigenVerdict(n, n, a, v, l), "");
  std::vector<float> w = v;
  w[3 * n + 4] += 1.0e-3f;  // a vector no longer of unit length
  EXPECT_NE(eigenVerdict(n, n, a, w, d), "");
  l = d;
  std::swap(l[1], l[2]);
  std::vector<float> swapped = v;
  for (int i = 0; i < n; ++i) std::swap(swapped[1 * n + i], swapped[2 * n + i]);
  EXPECT_NE(eigenVerdict(n, n, a, swapped, l), "");  // pairs that hold, out of order
}

}  // namespace
}  // namespace velor::fuzz
