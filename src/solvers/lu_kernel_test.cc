#include "solvers/lu_kernel.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/test_matrices.h"

namespace velor {
namespace {

using testmat::Dense;
using testmat::fromRows;

struct Factored {
  Dense lu;
  std::vector<int16_t> pivot;
  int16_t sign = 0;
  bool ok = false;
};

// The pivots and sign travel with lu because the factors belong to the row-permuted matrix and
// cannot be used without the exchanges. scale may end its life here, as no later kernel call takes
// it.
Factored factor(const Dense& a) {
  Factored f;
  f.lu = a;
  f.pivot.assign(a.rows, 0);
  std::vector<float> scale(a.rows);
  f.ok = lu::decompose(a.rows, f.lu.v.data(), f.pivot.data(), f.sign, scale.data());
  return f;
}

// x starts as the right-hand sides because substitute overwrites them with the solution. b.rows is
// the column stride, so b needs at least as many rows as the factors.
Dense solve(const Factored& f, const Dense& b) {
  Dense x = b;
  lu::substitute(f.lu.rows, f.lu.v.data(), f.pivot.data(), b.cols, x.v.data(), b.rows);
  return x;
}

TEST(LuKernel, TwoByTwoInverseAndPivot) {
  // Scaled, both rows measure 1 (4/4 and 6/6), and the tie goes to the later row. After the
  // exchange U is (6 3; 0 1) with the multiplier 4/6 below the diagonal.
  Factored f = factor(fromRows({{4, 3}, {6, 3}}));
  ASSERT_TRUE(f.ok);
  EXPECT_EQ(f.pivot[0], 2);  // row 2 has the larger scaled element
  EXPECT_EQ(f.sign, -1);
  Dense inv = testmat::zeros(2, 2);
  lu::invert(2, f.lu.v.data(), f.pivot.data(), inv.v.data());
  EXPECT_NEAR(inv(1, 1), -0.5, 1e-6);
  EXPECT_NEAR(inv(1, 2), 0.5, 1e-6);
  EXPECT_NEAR(inv(2, 1), 1.0, 1e-6);
  EXPECT_NEAR(inv(2, 2), -0.666667, 1e-6);
  Dense x = solve(f, fromRows({{10}, {12}}));
  EXPECT_NEAR(x(1, 1), 1.0, 1e-6);
  EXPECT_NEAR(x(2, 1), 2.0, 1e-6);
}

TEST(LuKernel, ImplicitScalingChoosesTheRelativelyLargestPivot) {
  // Row 1 has the largest raw element of column 1 but is dominated by its
  // own second element; scaled, row 2 is the better pivot.
  Factored f = factor(fromRows({{10, 1000}, {1, 1}}));
  ASSERT_TRUE(f.ok);
  // Row 1 measures 10/1000 = 0.01 and row 2 measures 1/1 = 1.
  EXPECT_EQ(f.pivot[0], 2);
  // Equal scaled candidates: the later row wins.
  Factored g = factor(fromRows({{1, 0}, {1, 0.5}}));
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.pivot[0], 2);
}

TEST(LuKernel, ZeroRowIsRefusedAndZeroPivotIsReplaced) {
  Dense a = fromRows({{1, 2}, {0, 0}});
  Factored f = factor(a);
  EXPECT_FALSE(f.ok);
  // The row scales are computed before the first write to the matrix, so a zero row is found while
  // the copy still equals a.
  EXPECT_EQ(f.lu.v, a.v);  // nothing was touched
  // Singular without a zero row: the zero pivot becomes the tiny value.
  Factored g = factor(fromRows({{1, 2}, {2, 4}}));
  ASSERT_TRUE(g.ok);
  // The measures 1/2 and 2/4 tie, row 2 becomes the pivot row, and 2 - 0.5*4 = 0 is replaced by
  // kTiny.
  EXPECT_EQ(g.lu(2, 2), 1.1754944e-38f);
}

struct SolveCase {
  const char* name;
  Dense a;
  Dense b;
  std::vector<float> expected;  // column-major reference solution, empty = residual only
  // Unused when expected is empty, because the element loop then runs zero times.
  double tolerance;
};

// Hilbert matrices are badly conditioned: a float solution can be far from the exact one and still
// have a small residual, so that case is judged by its residual alone.
TEST(LuKernel, AccuracyTable) {
  const std::vector<SolveCase> cases = {
      {"well conditioned 4x4, two columns",
       fromRows({{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {-1, 3, 2, 7}}),
       fromRows({{1, 5}, {2, -1}, {3, 0.5}, {4, 2}}),
       {0.164285714286f, 0.458214285714f, 0.446071428571f, 0.271071428571f, 0.596428571429f,
        -0.445178571429f, 0.271607142857f, 0.484107142857f},
       2e-6},
      {"symmetric positive definite",
       fromRows({{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}}),
       fromRows({{1}, {2}, {3}, {4}}),
       {-0.00435219283562f, 0.118513558755f, 0.110478741212f, 0.475058587211f},
       2e-6},
      {"symmetric indefinite", fromRows({{1, 2, 3}, {2, -4, 5}, {3, 5, 0}}),
       fromRows({{1}, {-1}, {2}}), {0.056338028169f, 0.366197183099f, 0.0704225352113f}, 2e-6},
      {"Hilbert 6x6", testmat::hilbert(6), fromRows({{1}, {0}, {0}, {0}, {0}, {1}}), {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Factored f = factor(c.a);
    ASSERT_TRUE(f.ok);
    Dense x = solve(f, c.b);
    EXPECT_LT(testmat::relativeResidual(c.a, x, c.b), 1e-5);
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(x.v[k], c.expected[k], c.tolerance) << k;
  }
}

TEST(LuKernel, InverseOfWellConditionedMatrix) {
  Dense a = fromRows({{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {-1, 3, 2, 7}});
  // Stored by columns, so the first four values are column 1 of the inverse. Row 1 of a times them
  // gives 4*0.15714 + 2*0.09214 + 0.00929 + 3*0.05929 = 1.
  const float ref[] = {0.157142857143f,  -0.0921428571429f, 0.00928571428571f, 0.0592857142857f,
                       0.0785714285714f, 0.103928571429f,   -0.0453571428571f, -0.0203571428571f,
                       0.0357142857143f, 0.0517857142857f,  0.0839285714286f,  -0.0410714285714f,
                       -0.0642857142857f, 0.0467857142857f, 0.0689285714286f,  0.0939285714286f};
  Factored f = factor(a);
  Dense inv = testmat::zeros(4, 4);
  lu::invert(4, f.lu.v.data(), f.pivot.data(), inv.v.data());
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(inv.v[k], ref[k], 1e-6) << k;
}

struct DetCase {
  const char* name;
  Dense a;
  float mantissa;
  int exponent;
  // Sign of the determinant itself, not the exchange parity held in Factored::sign.
  int sign;
};

// Mantissa and exponent are not unique, since 1e6 may come out as 10E5 or 1E6; the product is
// therefore compared, and the mantissa's range is checked separately.
TEST(LuKernel, DeterminantTable) {
  const std::vector<DetCase> cases = {
      {"diag(100,100,100)", fromRows({{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}), 10.0f, 5, 1},
      {"well conditioned 4x4",
       fromRows({{4, -2, 1, 3}, {3, 6, -4, 2}, {2, 1, 8, -5}, {-1, 3, 2, 7}}), 2.8f, 3, 1},
      {"indefinite 3x3", fromRows({{1, 2, 3}, {2, -4, 5}, {3, 5, 0}}), 7.1f, 1, 1},
      {"2x2 with a row exchange", fromRows({{4, 3}, {6, 3}}), -6.0f, 0, -1},
      {"small diagonal", fromRows({{1e-3, 0}, {0, 2e-3}}), 2.0f, -6, 1},
      // Each factor is beyond what one step of rescaling follows.
      {"diagonal far below one",
       fromRows({{1e-30, 0, 0, 0, 0}, {0, 1e-30, 0, 0, 0}, {0, 0, 1e-30, 0, 0}, {0, 0, 0, 1e-30, 0},
                 {0, 0, 0, 0, 1e-30}}),
       1.0f, -150, 1},
      {"diagonal far above one", fromRows({{1e30, 0, 0}, {0, -1e30, 0}, {0, 0, 1e30}}), -1.0f, 90, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Factored f = factor(c.a);
    ASSERT_TRUE(f.ok);
    lu::Determinant d = lu::determinant(c.a.rows, f.sign, f.lu.v.data());
    // Compare mantissa * 10^exponent with the reference in the same scale.
    EXPECT_NEAR(d.mantissa * std::pow(10.0, d.exponent - c.exponent), c.mantissa,
                std::fabs(c.mantissa) * 1e-5);
    EXPECT_GE(std::fabs(d.mantissa), 1.0f);
    EXPECT_LT(std::fabs(d.mantissa), 20.0f);
    // The sign can come from an exchange (4 3; 6 3 has parity -1 and positive pivots) or from a
    // negative pivot (the 1e30 diagonal has parity +1).
    EXPECT_EQ(lu::determinantSign(c.a.rows, f.sign, f.lu.v.data()), c.sign);
  }
}

// The scale and its power carry over from pivot to pivot: the mantissa is 10 after each one, while
// the exponent grows by 1, 2 and 2 to reach 5.
TEST(LuKernel, DeterminantOfDiagonalHundredsIsExactlyTen) {
  Factored f = factor(fromRows({{100, 0, 0}, {0, 100, 0}, {0, 0, 100}}));
  lu::Determinant d = lu::determinant(3, f.sign, f.lu.v.data());
  EXPECT_EQ(d.mantissa, 10.0f);
  EXPECT_EQ(d.exponent, 5);
}

// Entry j must lie in j..n: backwards fails at step 2 with row 1, and outside fails at step 1 with
// row 4 of 3.
TEST(LuKernel, PivotListValidation) {
  const int16_t good[] = {2, 2, 3};
  const int16_t backwards[] = {1, 1, 3};
  const int16_t outside[] = {4, 2, 3};
  EXPECT_TRUE(lu::pivotsValid(3, good, -1));
  EXPECT_FALSE(lu::pivotsValid(3, good, 0));
  EXPECT_FALSE(lu::pivotsValid(3, backwards, 1));
  EXPECT_FALSE(lu::pivotsValid(3, outside, 1));
}

// Which pivots are zero to working precision, and the row of A each came
// from; regular matrices of wide range must not be called singular.
TEST(LuKernel, SingularPivotNamesTheStepAndTheRow) {
  struct Case {
    const char* what;
    Dense a;
    int step, row;
  };
  // A 30-element cantilever's tip pivot is about 1/(4 N^3) of its row:
  // ill-conditioned in single precision, but regular.
  Dense chain = testmat::zeros(30, 30);
  for (int i = 0; i < 30; ++i) {
    chain.v[i * 30 + i] = i + 1 < 30 ? 2.0f : 1.0f;
    if (i + 1 < 30) chain.v[i * 30 + i + 1] = chain.v[(i + 1) * 30 + i] = -1.0f;
  }
  const std::vector<Case> cases = {
      // Row 2 wins the tie of column 1; row 1's pivot is then exactly 0.
      {"exact zero", fromRows({{1, 2}, {2, 4}}), 2, 1},
      // 1,2,3 / 4,5,6 / 7,8,9 leaves rounding where its last pivot belongs.
      {"rounding residue", fromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}), 3, 0},
      {"regular", fromRows({{4, 3}, {6, 3}}), 0, 0},
      {"wide range", fromRows({{1, 1e8}, {0, 1}}), 0, 0},
      {"stiff spring on a soft member", fromRows({{1e6f + 1, -1}, {-1, 1}}), 0, 0},
      {"long chain", chain, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Factored f = factor(c.a);
    ASSERT_TRUE(f.ok);
    const lu::SingularPivot p = lu::singularPivot(c.a.rows, f.lu.v.data(), f.pivot.data(), c.a.v.data());
    EXPECT_EQ(p.step, c.step);
    if (c.row != 0) {
      EXPECT_EQ(p.row, c.row);
    }
  }
}

// Without the matrix (a stored factorisation of a matrix that is gone)
// only a replaced zero counts.
TEST(LuKernel, SingularPivotWithoutRowSizesSeesReplacedZeros) {
  Factored zero = factor(fromRows({{1, 2}, {2, 4}}));
  EXPECT_EQ(lu::singularPivot(2, zero.lu.v.data(), zero.pivot.data(), nullptr).step, 2);
  Factored regular = factor(fromRows({{4, 3}, {6, 3}}));
  EXPECT_EQ(lu::singularPivot(2, regular.lu.v.data(), regular.pivot.data(), nullptr).step, 0);
}

}  // namespace
}  // namespace velor
