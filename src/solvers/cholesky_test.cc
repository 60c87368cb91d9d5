/*
 * Drives cmdFactor through a fixture that defines matrices, sets up the operands and collects
 * error codes. The tests cover where the factor is stored, an output matrix of the wrong size, and
 * failures that must leave stored matrices as they were.
 */
#include <gtest/gtest.h>

#include "core/handlers.h"
#include "solvers/solver_fixture.h"

namespace velor {
namespace {

class FactorCommand : public testing_solvers::SolverFixture {};

// With U named, A keeps its values; with a single operand the factor replaces it, so N goes from 9
// to 3.
TEST_F(FactorCommand, FactorIntoSecondMatrixOrIntoA) {
  define("A", {{4, 2}, {2, 3}});
  command("factor", 1, {"A", "U"});
  ASSERT_EQ(cmdFactor(s), 0);
  expectValues("U", {2, 0, 1, 1.414214}, 1e-6);
  expectValues("A", {4, 2, 2, 3}, 0);
  define("N", {{9}});
  command("factor", 1, {"N"});
  ASSERT_EQ(cmdFactor(s), 0);
  expectValues("N", {3}, 0);
  expectConsistent();
}

TEST_F(FactorCommand, ExistingResultOfAnotherSizeIsMadeAnew) {
  define("A", {{4, 2}, {2, 3}});
  define("U", {{1, 2, 3}});
  // W follows U in the directory, so a U that is made anew at the end gets a different index.
  define("W", {{1}});
  const int before = findMatrixNamed(lib, "U");
  command("factor", 1, {"A", "U"});
  ASSERT_EQ(cmdFactor(s), 0);
  EXPECT_EQ(rowsOf("U"), 2);
  EXPECT_NE(findMatrixNamed(lib, "U"), before);  // deleted and made anew, last
  EXPECT_EQ(findMatrixNamed(lib, "U"), lib.matCount);
  expectValues("U", {2, 0, 1, 1.414214}, 1e-6);
  expectConsistent();
}

TEST_F(FactorCommand, ErrorTable) {
  define("Z", {{0, 1}, {1, 3}});
  define("I", {{1, 2}, {2, 1}});
  define("R", {{1, 2, 3}, {4, 5, 6}});
  define("U", {{7, 7}, {7, 7}});
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<int> codes;
  };
  // cmdFactor raises 36 once per failed row, so a single 36 means one bad pivot.
  const std::vector<Case> cases = {
      {"missing", {"NOA", "U"}, {35}},
      {"not square", {"R", "U"}, {150}},
      {"zero first pivot", {"Z", "U"}, {36}},
      {"indefinite", {"I", "U"}, {36}},
      {"indefinite into itself", {"I"}, {36}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    command("factor", 1, {});
    for (size_t k = 0; k < c.names.size(); ++k) {
      // Filling the slots by hand gives a missing name found = 0, distinct from the -1 that
      // cmdFactor reads as no second operand.
      lib.argName[k + 1] = MatName(c.names[k]);
      int i = 0;
      lib.found[k + 1] = static_cast<int8_t>(fetchOperand(s, static_cast<int>(k + 1), i) ? i : 0);
    }
    EXPECT_EQ(cmdFactor(s), 1);
    EXPECT_EQ(errors(), c.codes);
    // Nothing is stored on failure.
    expectValues("U", {7, 7, 7, 7}, 0);
    expectValues("I", {1, 2, 2, 1}, 0);
  }
}

}  // namespace
}  // namespace velor
