/*
 * Checks the fixed-or-exponent choice and the decimal count of chooseNumberFormat by running one
 * table of value sets through it, with each row standing alone.
 */
#include "matrix/number_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace velor {
namespace {

struct ChooserCase {
  const char* what;
  int width;
  std::vector<float> values;
  int verdict;
  // Compared for exponent rows too, where it is the count held when the chooser stopped: at width
  // 9, 1.0e7 exceeds 10^6 and returns the initial 9 - 3 = 6, while 1.0e6 passes that test but
  // gains no decimal and ends at 0.
  int decimals;
};

constexpr int F = NumberFormat::kFixed, E = NumberFormat::kExponent;

// Rows sit on both sides of a decision bound. In {5, -0.001} at width 9 the negative is below a
// tenth of 5, so it reserves no sign column; six decimals would print "-0.001000", filling all
// nine characters, hence 5.
const ChooserCase kCases[] = {
    {"small negative value needs no sign room", 9, {123.4f, -0.5f}, F, 4},
    {"largest value beyond 10^6", 9, {1.0e7f, 1.0f}, E, 6},
    {"all zero", 9, {0.0f, 0.0f, 0.0f}, F, 6},
    {"no values", 9, {}, F, 6},
    {"large negative value costs a column", 9, {-123.4f, 1.0f}, F, 3},
    {"all below one keep a blank before each value", 9, {0.5f, 0.25f}, F, 6},
    {"most values lose their digits", 9, {1000.0f, 0.001f, 0.001f, 0.001f}, E, 3},
    {"exactly 10^6 leaves no decimal", 9, {1.0e6f}, E, 0},
    {"just below 10^6 keeps one decimal", 9, {999999.0f}, F, 1},
    // Values that would all print as zero take the exponent form.
    {"values too small for any decimal", 9, {1.0e-30f}, E, 7},
    {"a flexibility matrix in metres per newton", 9, {3.0e-9f, 5.0e-9f, -1.0e-9f}, E, 6},
    {"tiny values beside a printable one still count as negligible", 9, {0.5f, 1.0e-30f}, F, 6},
    {"wider report column with a sign", 12, {1.5f, -2.25f}, F, 8},
    {"half the values significant is enough", 9, {1000.0f, 500.0f, 0.001f, 0.001f}, F, 3},
    {"with a sign the bound is 10^5", 9, {-200000.0f}, E, 5},
    // One decimal fewer exactly when some value would fill its whole field.
    {"small negative beside a larger value", 9, {5.0f, -0.001f}, F, 5},
    {"negative zero beside a larger value", 9, {5.0f, -0.0f}, F, 5},
    {"negative that rounds to minus zero", 9, {5.0f, -1.0e-7f}, F, 5},
    {"small positive beside a larger value keeps its decimals", 9, {5.0f, 0.001f}, F, 6},
    {"negative with sign room keeps its decimals", 9, {-5.0f, 0.001f}, F, 5},
    {"five integer digits leave the first column blank", 9, {99999.99f, 0.5f}, F, 2},
    {"wide report column with a small negative", 12, {1.5f, -0.001f}, F, 8},
    {"wide report column without a sign", 12, {1.5f, 0.001f}, F, 9},
};

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed text
// tells which row failed.
TEST(ChooseNumberFormat, Table) {
  for (const auto& c : kCases) {
    NumberFormat r = chooseNumberFormat(c.values, c.width);
    EXPECT_EQ(r.verdict, c.verdict) << c.what;
    EXPECT_EQ(r.decimals, c.decimals) << c.what;
  }
}

}  // namespace
}  // namespace velor
