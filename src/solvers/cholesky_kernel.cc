#include "solvers/cholesky_kernel.h"

#include <cmath>

#include "core/control.h"
#include "solvers/kernel_clones.h"

namespace velor::cholesky {

namespace {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
// sum[j-1] -= f * row[j-1] for j = i .. n: one finished row of U taken
// from the sums of row i.
VELOR_KERNEL_CLONES void subtractRow(int n, int i, double f, const float* row, double* sum) {
  for (int j = i; j <= n; ++j) sum[j - 1] -= f * static_cast<double>(row[j - 1]);
}
}  // namespace

std::vector<int> factorise(int n, const float* a, float* u) {
  std::vector<int> failed;
  for (int k = 0; k < n * n; ++k) u[k] = 0.0f;
  if (n < 1) return failed;
  if (!(at(a, n, 1, 1) > kTiny)) {
    failed.push_back(1);
    return failed;
  }
  // The factor is built row by row in a row-major copy (row k of U at
  // rows[k-1][..]), so that each finished row is taken from all the sums of
  // the next rows in one pass along adjacent values.  Every sum still adds
  // its terms in the order k = 1, 2, ..., in double, from the rounded
  // entries of U: the factor is the same to the last bit.
  std::vector<float> rows(static_cast<size_t>(n) * n, 0.0f);
  std::vector<double> sum(n);
  auto R = [&](int k, int j) -> float& { return rows[static_cast<size_t>(k - 1) * n + (j - 1)]; };
  const float root = std::sqrt(at(a, n, 1, 1));
  R(1, 1) = root;
  const float r = 1.0f / root;
  for (int j = 2; j <= n; ++j) R(1, j) = at(a, n, 1, j) * r;
  for (int i = 2; i <= n; ++i) {
    for (int j = i; j <= n; ++j) sum[j - 1] = at(a, n, i, j);
    for (int k = 1; k < i; ++k) subtractRow(n, i, static_cast<double>(R(k, i)), &R(k, 1), sum.data());
    double s = sum[i - 1];
    if (s < 0.0) s = 0.0;
    const float diag = static_cast<float>(std::sqrt(s));
    R(i, i) = diag;
    // A zero pivot is reported for the last row too: a factor with a zero
    // on its diagonal cannot be used to solve.
    if (!(diag > 0.0f)) {
      failed.push_back(i);
      continue;
    }
    for (int j = i + 1; j <= n; ++j) R(i, j) = static_cast<float>(sum[j - 1] / diag);
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) at(u, n, i, j) = R(i, j);
  return failed;
}

void solve(int n, float* u, int m, float* b0, int ldb) {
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
