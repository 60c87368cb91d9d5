/*
 * Back substitution through U yields a candidate motion, a product with the stiffness measures how
 * far it is from force-free, and a threshold on its components picks the equations to name. The
 * functions share no state; equation numbers are 1-based, vector indices 0-based.
 */
#include "fem/mechanism.h"

#include <algorithm>
#include <cmath>

namespace velor::mechanism {

std::vector<double> nullVector(int n, const float* lu, int j, const std::vector<bool>& singular) {
  std::vector<double> x(n, 0.0);
  if (j < 1 || j > n) return x;
  x[j - 1] = 1.0;
  for (int i = j - 1; i >= 1; --i) {
    // Skipping keeps x at 0 here and avoids dividing by a negligible pivot; equations past the end
    // of `singular` count as regular.
    if (i - 1 < static_cast<int>(singular.size()) && singular[i - 1]) continue;
    long double sum = 0.0L;
    for (int k = i + 1; k <= j; ++k) sum += static_cast<long double>(lu[(k - 1) * n + (i - 1)]) * x[k - 1];
    // With U rows (2, -2) and (0, 0) and j = 2, sum is -2 and x becomes (1, 1).
    x[i - 1] = static_cast<double>(-sum / lu[(i - 1) * n + (i - 1)]);
  }
  return x;
}

double relativeResidual(int n, const float* k, const std::vector<double>& x) {
  double rMax = 0.0, termsMax = 0.0;
  for (int i = 0; i < n; ++i) {
    long double r = 0.0L, terms = 0.0L;
    for (int c = 0; c < n; ++c) {
      const long double term = static_cast<long double>(k[c * n + i]) * x[c];
      r += term;
      terms += std::fabs(term);
    }
    rMax = std::max(rMax, std::fabs(static_cast<double>(r)));
    termsMax = std::max(termsMax, static_cast<double>(terms));
  }
  // With no non-zero term the ratio would be 0/0, so a zero x also reports 0.
  return termsMax == 0.0 ? 0.0 : rMax / termsMax;
}

std::vector<int> movingEquations(const std::vector<double>& x, double share) {
  double big = 0.0;
  for (double v : x) big = std::max(big, std::fabs(v));
  std::vector<int> eq;
  // An infinite component empties the list; a NaN is passed over by std::max and fails the share
  // test.
  if (big == 0.0 || !std::isfinite(big)) return eq;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::fabs(x[i]) >= share * big) eq.push_back(static_cast<int>(i) + 1);
  // Sizes that agree to four digits count as equal and keep equation order,
  // so that rounding noise never reorders a rigid rotation's equal terms.
  auto size = [&](int e) { return std::lround(std::fabs(x[e - 1]) / big * 1.0e4); };
  // Comparing rounded sizes keeps the ordering consistent: 0.70712 and 0.70708 of the largest both
  // become 7071 and tie.
  std::stable_sort(eq.begin(), eq.end(), [&](int a, int b) { return size(a) > size(b); });
  return eq;
}

}  // namespace velor::mechanism
