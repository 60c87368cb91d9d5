#include "solvers/solve.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/handlers.h"
#include "solvers/solver_fixture.h"

namespace velor {
namespace {

class SolveCommand : public testing_solvers::SolverFixture {};

struct MethodCase {
  const char* word;
  std::initializer_list<std::initializer_list<double>> a;
  std::initializer_list<std::initializer_list<double>> b;
  std::initializer_list<double> x;  // column-major reference
  // Differs from B's row count for least squares, where X has one row per column of A.
  int xRows;
};

TEST_F(SolveCommand, MethodTable) {
  const MethodCase cases[] = {
      {"solve", {{4, 3}, {6, 3}}, {{10}, {12}}, {1, 2}, 2},
      {"solve/m", {{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}}, {{1}, {2}, {3}, {4}},
       {-0.00435219283562, 0.118513558755, 0.110478741212, 0.475058587211}, 4},
      {"solve/M", {{1, 2, 3}, {2, -4, 5}, {3, 5, 0}}, {{1}, {-1}, {2}},
       {0.056338028169, 0.366197183099, 0.0704225352113}, 3},
      {"solve/h", {{1, 2, 3}, {2, 1, 3}, {0, 1, 1}, {1, 0, 1}, {3, 1, 4}},
       {{1, 2}, {0, 1}, {2, -1}, {1, 0}, {-1, 3}},
       {-0.642857142857, 0.785714285714, 0.142857142857, 0.416666666667, -0.0833333333333,
        0.333333333333},
       3},
      {"solve/H", {{1, 2, 3, 4}, {2, 0, 1, -1}}, {{10}, {3}},
       {1.21229050279, 0.63687150838, 1.40223463687, 0.826815642458}, 4},
  };
  int k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const std::string n = std::to_string(++k);
    define("A" + n, c.a);
    define("B" + n, c.b);
    command(c.word, 3, {"A" + n, "X" + n, "B" + n});
    ASSERT_EQ(cmdSolve(s), 0);
    EXPECT_EQ(rowsOf("X" + n), c.xRows);
    expectValues("X" + n, c.x, 2e-6);
    // A keeps its stored values.
    expectConsistent();
  }
}

TEST_F(SolveCommand, CholeskyFactorGivesTheSameAsLu) {
  define("S", {{10, 2, 3, 1}, {2, 8, 1, 2}, {3, 1, 9, 4}, {1, 2, 4, 7}});
  define("B", {{1, 0}, {2, 0}, {3, 0}, {4, 1}});
  command("factor", 1, {"S", "U"});
  ASSERT_EQ(cmdFactor(s), 0);
  command("solve/c", 3, {"U", "XC", "B"});
  ASSERT_EQ(cmdSolve(s), 0);
  command("solve", 3, {"S", "XL", "B"});
  ASSERT_EQ(cmdSolve(s), 0);
  std::vector<float> xc = stored("XC"), xl = stored("XL");
  ASSERT_EQ(xc.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(xc[i], xl[i], 2e-6) << i;
  // The factor in the library is unchanged by the solution.
  expectValues("U", {3.16227766017, 0, 0, 0, 0.632455532034, 2.75680975042, 0, 0, 0.948683298051,
                     0.145095250022, 2.84234891743, 0, 0.316227766017, 0.652928625099,
                     1.26840977749, 2.20563388778},
               2e-6);
}

TEST_F(SolveCommand, OtherLetterLeavesXUnchanged) {
  define("A", {{4, 3}, {6, 3}});
  define("B", {{10}, {12}});
  define("X", {{7}, {8}});
  command("solve/q", 3, {"A", "X", "B"});
  ASSERT_EQ(cmdSolve(s), 0);
  expectValues("X", {7, 8}, 0);
  // A new X is made, of zeros.
  command("solve/q", 3, {"A", "Y", "B"});
  ASSERT_EQ(cmdSolve(s), 0);
  expectValues("Y", {0, 0}, 0);
}

TEST_F(SolveCommand, ErrorTable) {
  define("A", {{4, 3}, {6, 3}});
  define("R", {{1, 2, 3}, {4, 5, 6}});
  define("B", {{10}, {12}});
  define("B1", {{1}});
  define("Z", {{0, 1}, {1, 0}});
  define("ZU", {{0, 1}, {0, 1}});
  struct Case {
    const char* word;
    std::vector<std::string> names;
    std::vector<int> codes;
  };
  const std::vector<Case> cases = {
      {"solve", {"NOA", "X", "B"}, {118}},
      {"solve/m", {"NOA", "X", "B"}, {118}},
      {"solve/m", {"A", "X", "NOB"}, {119}},
      {"solve/h", {"A", "X", "B1"}, {120}},
      {"solve/c", {"A"}, {119}},
      {"solve/c", {"R", "X", "B"}, {err::kNotSquare}},
      {"solve/m", {"Z", "X", "B"}, {67}},
      // A matrix with values below its diagonal is no factor: refused
      // before its diagonal is looked at.
      {"solve/c", {"Z", "X", "B"}, {err::kNotAFactor}},
      {"solve/c", {"ZU", "X", "B"}, {67}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    command(c.word, 3, {});
    for (size_t k = 0; k < c.names.size(); ++k) {
      lib.argName[k + 1] = MatName(c.names[k]);
      int i = 0;
      lib.found[k + 1] = static_cast<int8_t>(fetchOperand(s, static_cast<int>(k + 1), i) ? i : 0);
    }
    EXPECT_EQ(cmdSolve(s), 1);
    EXPECT_EQ(errors(), c.codes);
    EXPECT_EQ(findMatrixNamed(lib, "X"), 0);
    expectConsistent();
  }
}

TEST_F(SolveCommand, KeptEntriesAreRestoredAfterAMethod) {
  define("K", {{4, 1}, {1, 3}});
  define("F", {{1}, {2}, {5}});
  define("U", {{0}, {0}, {-0.5}});
  const float saved[] = {0, 0, -0.5f};
  KeptEntries kept{saved, 3, 1, 3, 3};
  command("femsolve/m", 7, {"K", "U", "F"});
  ASSERT_EQ(solveDriver(s, {optionChar(s.ctl), true, &kept}), 0);
  expectValues("U", {1.0 / 11, 7.0 / 11, -0.5}, 1e-6);
}

TEST_F(SolveCommand, SameMatrixAsRightHandSideAndResult) {
  define("A", {{4, 3}, {6, 3}});
  define("B", {{10}, {12}});
  command("solve/m", 3, {"A", "B", "B"});
  // An unsymmetric A through LDL' uses its lower triangle: (4,6;6,3).
  ASSERT_EQ(cmdSolve(s), 0);
  expectValues("B", {1.75, 0.5}, 1e-6);
  command("solve", 3, {"A", "B", "B"});
  ASSERT_EQ(cmdSolve(s), 0);
  expectValues("B", {-0.625, 4.25 / 3}, 1e-6);
  expectConsistent();
}

}  // namespace
}  // namespace velor
