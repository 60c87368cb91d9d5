/*
 * Tests the LDL' factorisation and its solver on small systems, checking the solution, the stored
 * factors and the refusal of zero pivots. Solutions are judged both by residual and against
 * reference values.
 */
#include "solvers/ldlt.h"

#include <gtest/gtest.h>

#include <vector>

#include "solvers/test_matrices.h"

namespace velor {
namespace {

using testmat::Dense;
using testmat::fromRows;

struct Case {
  const char* name;
  Dense a;
  Dense b;
  std::vector<float> expected;
};

TEST(Ldlt, AccuracyTable) {
  // The indefinite case shows that negative pivots are accepted: D is (1, -8, -8.875), even though
  // the last diagonal element starts at zero.
  const std::vector<Case> cases = {
      {"symmetric positive definite",
       fromRows({{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}}),
       fromRows({{1}, {2}, {3}, {4}}),
       {-0.00435219283562f, 0.118513558755f, 0.110478741212f, 0.475058587211f}},
      {"symmetric indefinite", fromRows({{1, 2, 3}, {2, -4, 5}, {3, 5, 0}}),
       fromRows({{1}, {-1}, {2}}), {0.056338028169f, 0.366197183099f, 0.0704225352113f}},
      {"1x1", fromRows({{4}}), fromRows({{2}}), {0.5f}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both calls overwrite their arguments, so copies are used and c.a and c.b stay intact for the
    // residual.
    Dense f = c.a;
    ASSERT_TRUE(ldlt::factorise(f.rows, f.v.data()));
    Dense x = c.b;
    ldlt::solve(f.rows, f.v.data(), x.cols, x.v.data(), x.rows);
    EXPECT_LT(testmat::relativeResidual(c.a, x, c.b), 1e-5);
    for (size_t k = 0; k < c.expected.size(); ++k) EXPECT_NEAR(x.v[k], c.expected[k], 2e-6) << k;
  }
}

TEST(Ldlt, FactorsAndUpperTriangleUntouched) {
  // (4,2;2,3) = L D L' with l21 = 0.5, D = (4, 2).
  Dense a = fromRows({{4, 2}, {2, 3}});
  a(1, 2) = 77;  // the upper triangle is never read or written
  ASSERT_TRUE(ldlt::factorise(2, a.v.data()));
  EXPECT_FLOAT_EQ(a(1, 1), 4);
  EXPECT_FLOAT_EQ(a(2, 1), 0.5);
  EXPECT_FLOAT_EQ(a(2, 2), 2);
  EXPECT_FLOAT_EQ(a(1, 2), 77);
}

// The first matrix fails on its leading element; the second only after elimination, where the
// pivot becomes 1 - 1*1 = 0.
TEST(Ldlt, ZeroPivotsAreRefused) {
  Dense first = fromRows({{0, 1}, {1, 1}});
  EXPECT_FALSE(ldlt::factorise(2, first.v.data()));
  Dense later = fromRows({{1, 1}, {1, 1}});
  EXPECT_FALSE(ldlt::factorise(2, later.v.data()));
}

}  // namespace
}  // namespace velor
