/*
 * Factorises row by row and solves with the result, both through 1-based access to column-major
 * floats. Inner products are summed in double and rounded when stored. solve divides by each
 * diagonal entry, so it needs a factor for which factorise reported no failed row.
 */
#include "solvers/cholesky_kernel.h"

#include <cmath>

#include "core/control.h"

namespace velor::cholesky {

namespace {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
}  // namespace

std::vector<int> factorise(int n, const float* a, float* u) {
  std::vector<int> failed;
  for (int k = 0; k < n * n; ++k) u[k] = 0.0f;
  if (n < 1) return failed;
  // The negated comparison also fails a NaN pivot.
  if (!(at(a, n, 1, 1) > kTiny)) {
    failed.push_back(1);
    return failed;
  }
  float root = std::sqrt(at(a, n, 1, 1));
  at(u, n, 1, 1) = root;
  float r = 1.0f / root;
  for (int j = 2; j <= n; ++j) at(u, n, 1, j) = at(a, n, 1, j) * r;
  for (int i = 2; i <= n; ++i) {
    double s = at(a, n, i, i);
    for (int k = 1; k < i; ++k) s -= double(at(u, n, k, i)) * at(u, n, k, i);
    // For the rows 1 2 and 2 1, row 2 gives 1 - 2 * 2 = -3; clamped to 0, it is reported by the
    // test below.
    if (s < 0.0) s = 0.0;
    float diag = static_cast<float>(std::sqrt(s));
    at(u, n, i, i) = diag;
    // A zero pivot is reported for the last row too: a factor with a zero
    // on its diagonal cannot be used to solve.
    if (!(diag > 0.0f)) {
      failed.push_back(i);
      // The rest of this row stays zero, so later rows subtract nothing for it and are still
      // checked.
      continue;
    }
    for (int j = i + 1; j <= n; ++j) {
      double t = at(a, n, i, j);
      for (int k = 1; k < i; ++k) t -= double(at(u, n, k, i)) * at(u, n, k, j);
      at(u, n, i, j) = static_cast<float>(t / diag);
    }
  }
  return failed;
}

void solve(int n, float* u, int m, float* b0, int ldb) {
  // After mirroring, both passes read row i of u: left of the diagonal it is U', right of it U.
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) at(u, n, j, i) = at(u, n, i, j);
  for (int c = 0; c < m; ++c) {
    float* x = b0 + static_cast<long>(c) * ldb - 1;  // x[1..n]
    for (int i = 1; i <= n; ++i) {
      double s = x[i];
      for (int k = 1; k < i; ++k) s -= double(at(u, n, i, k)) * x[k];
      x[i] = static_cast<float>(s / at(u, n, i, i));
    }
    for (int i = n; i >= 1; --i) {
      double s = x[i];
      for (int k = i + 1; k <= n; ++k) s -= double(at(u, n, i, k)) * x[k];
      x[i] = static_cast<float>(s / at(u, n, i, i));
    }
  }
}

}  // namespace velor::cholesky
