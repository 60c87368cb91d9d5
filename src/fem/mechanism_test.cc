#include "fem/mechanism.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fem/analysis_test_util.h"
#include "solvers/lu_kernel.h"

namespace velor::mechanism {
namespace {

// A two-span cantilever held only in dx, dy at node 1 (x = 0, 1.5, 3.0):
// the beam turns about node 1.  Free equations node by node: rz1, then
// dx dy rz of nodes 2 and 3.  The rigid rotation by theta moves dy by
// theta * x and every rz by theta, and no dx at all.
constexpr const char* kPinnedCantilever =
    "nodepoint 1 0. 0.\nnodepoint 2 1.5 0.\nnodepoint 3 3.0 0.\n"
    "material 1 2.0E8\ngeoproperty 1 0.01 1.0E-4\n"
    "beam2 1 1 1 1 2\nbeam2 2 1 1 2 3\n"
    "dbc 1 0. 0.\nsetdof\nfemassembly/P K\n";

struct Factored {
  int n = 0;
  std::vector<float> k, lu;
  std::vector<bool> singular;
};

Factored factorise(const analysistest::Values& k) {
  Factored f;
  f.n = k.rows;
  f.k = k.v;
  f.lu = k.v;
  std::vector<int16_t> pivot(f.n);
  std::vector<float> scale(f.n);
  int16_t sign = 1;
  EXPECT_TRUE(lu::decompose(f.n, f.lu.data(), pivot.data(), sign, scale.data()));
  f.singular.assign(f.n, false);
  for (int j = 0; j < f.n; ++j) {
    const float p = f.lu[j * f.n + j];
    f.singular[j] = std::fabs(p) <= 1.0e-5f * std::fabs(f.k[j * f.n + j]);
  }
  return f;
}

TEST(Mechanism, TheNullVectorOfAPinnedCantileverIsItsRigidRotation) {
  analysistest::Analysis a;
  ASSERT_EQ(a.run(kPinnedCantilever), 0);
  const analysistest::Values kaa = a.matrix("Kaa");
  ASSERT_EQ(kaa.rows, 7);
  Factored f = factorise(kaa);
  int first = 0;
  for (int j = f.n; j >= 1; --j)
    if (f.singular[j - 1]) first = j;
  ASSERT_NE(first, 0) << "the free block of a mechanism must have a singular pivot";

  std::vector<double> x = nullVector(f.n, f.lu.data(), first, f.singular);
  EXPECT_LT(relativeResidual(f.n, f.k.data(), x), 1.0e-5);
  // The rotation worked out by hand, scaled like x (through rz1).
  const double expected[7] = {1.0, 0.0, 1.5, 1.0, 0.0, 3.0, 1.0};
  const double theta = x[0];
  ASSERT_GT(std::fabs(theta), 0.0);
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(x[i] / theta, expected[i], 1.0e-4) << "equation " << i + 1;
  // Named largest first: dy3, dy2, then the three equal rotations in order.
  EXPECT_EQ(movingEquations(x, 1.0e-3), (std::vector<int>{6, 3, 1, 4, 7}));
}

// A four-bar linkage (nodes 1 and 2 pinned, bars 1-4, 4-3, 3-2) moves in
// no axis direction: node 4 turns about node 1, so it moves at right angles
// to (0.5, 2), as t (-1, 0.25); node 3 turns about node 2, at right angles to
// (-1, 3), as u (3, 1); bar 4-3 along (2.5, 1) keeps its length when
// 8.5 u = 4.5 t.  With t = 1: node 3 moves (-27/34, -9/34).
TEST(Mechanism, TheNullVectorOfAFourBarLinkageIsItsMotion) {
  analysistest::Analysis a;
  ASSERT_EQ(a.run("nodepoint 1 0. 0.\nnodepoint 2 4. 0.\nnodepoint 3 3. 3.\nnodepoint 4 0.5 2.\n"
                  "material 1 2.0E8\ngeoproperty 1 0.001\n"
                  "bar2 1 1 1 1 4\nbar2 2 1 1 4 3\nbar2 3 1 1 3 2\n"
                  "dbc 1 0. 0.\ndbc 2 0. 0.\nsetdof\nfemassembly/P K\n"),
            0);
  const analysistest::Values kaa = a.matrix("Kaa");
  ASSERT_EQ(kaa.rows, 4);  // dx dy of node 3, then of node 4
  Factored f = factorise(kaa);
  int first = 0;
  for (int j = f.n; j >= 1; --j)
    if (f.singular[j - 1]) first = j;
  ASSERT_NE(first, 0);
  std::vector<double> x = nullVector(f.n, f.lu.data(), first, f.singular);
  EXPECT_LT(relativeResidual(f.n, f.k.data(), x), 1.0e-5);
  const double expected[4] = {-27.0 / 34.0, -9.0 / 34.0, -1.0, 0.25};
  const double t = -x[2];
  ASSERT_GT(std::fabs(t), 0.0);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(x[i] / t, expected[i], 1.0e-4) << "equation " << i + 1;
  EXPECT_EQ(movingEquations(x, 1.0e-3), (std::vector<int>{3, 1, 2, 4}));
}

TEST(Mechanism, AStableBlockHasNoSingularPivotAndAnyVectorIsResisted) {
  analysistest::Analysis a;
  ASSERT_EQ(a.run(std::string(kPinnedCantilever) + "rbc/z 1 0.\nsetdof\nfemassembly/P K\n"), 0);
  const analysistest::Values kaa = a.matrix("Kaa");
  ASSERT_EQ(kaa.rows, 6);
  Factored f = factorise(kaa);
  for (int j = 0; j < f.n; ++j) EXPECT_FALSE(f.singular[j]) << "pivot " << j + 1;
  // A vector forced through the last pivot is no mechanism: K resists it.
  std::vector<double> x = nullVector(f.n, f.lu.data(), f.n, f.singular);
  EXPECT_GT(relativeResidual(f.n, f.k.data(), x), 1.0e-3);
}

TEST(Mechanism, MovingEquationsAreLargestFirstAboveTheShare) {
  EXPECT_EQ(movingEquations({0.0, -2.0, 1.0e-5, 0.5, 2.0}, 1.0e-3), (std::vector<int>{2, 5, 4}));
  EXPECT_TRUE(movingEquations({0.0, 0.0}, 1.0e-3).empty());
  EXPECT_TRUE(nullVector(3, std::vector<float>(9, 1.0f).data(), 4, {}).size() == 3);
}

}  // namespace
}  // namespace velor::mechanism
