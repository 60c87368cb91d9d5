#include "solvers/cholesky_kernel.h"

#include <algorithm>
#include <cmath>

#include "core/control.h"
#include "solvers/kernel_blocks.h"
#include "solvers/kernel_clones.h"

namespace velor::cholesky {

namespace {
// Rows of the factor finished together.
constexpr int kRows = 4;
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }

// sum[j] -= f[t] * rows[t][j] for t = 0 .. T-1 in turn, j in [from, to):
// T finished rows of U taken from the sums of one row, in one pass.
template <int T>
VELOR_KERNEL_CLONES void subtractRows(int from, int to, const float* const* rows, const double* f, double* sum) {
  for (int j = from; j < to; ++j) {
    double v = sum[j];
    for (int t = 0; t < T; ++t) v -= f[t] * static_cast<double>(rows[t][j]);
    sum[j] = v;
  }
}

// Sums of row i (from its diagonal on) less the rows of U before it in the
// block that starts at row i0, those rows being finished.
void subtractBlockRows(int n, int i0, int i, const std::vector<float>& rows, double* sum) {
  const float* r[kRows - 1];
  double f[kRows - 1];
  const int t = i - i0;
  for (int q = 0; q < t; ++q) {
    r[q] = rows.data() + static_cast<size_t>(i0 - 1 + q) * n;
    f[q] = r[q][i - 1];
  }
  switch (t) {
    case 1: subtractRows<1>(i - 1, n, r, f, sum); break;
    case 2: subtractRows<2>(i - 1, n, r, f, sum); break;
    case 3: subtractRows<3>(i - 1, n, r, f, sum); break;
    default: break;
  }
}
}  // namespace

VELOR_KERNEL_CLONES std::vector<int> factorise(int n, const float* a, float* u) {
  std::vector<int> failed;
  for (int k = 0; k < n * n; ++k) u[k] = 0.0f;
  if (n < 1) return failed;
  if (!(at(a, n, 1, 1) > kTiny)) {
    failed.push_back(1);
    return failed;
  }
  // The factor is built row by row in a row-major copy (row k of U at
  // rows[k-1][..]), so that each finished row is taken from all the sums of
  // the next rows in one pass along adjacent values.  Rows are finished four
  // at a time, and four finished rows are taken from their sums in one pass.
  // Every sum still adds its terms in the order k = 1, 2, ..., in double,
  // from the rounded entries of U: the factor is the same to the last bit.
  std::vector<float> rows(static_cast<size_t>(n) * n, 0.0f);
  std::vector<double> sums(static_cast<size_t>(kRows) * n);
  auto R = [&](int k, int j) -> float& { return rows[static_cast<size_t>(k - 1) * n + (j - 1)]; };
  const float root = std::sqrt(at(a, n, 1, 1));
  R(1, 1) = root;
  const float r = 1.0f / root;
  for (int j = 2; j <= n; ++j) R(1, j) = at(a, n, 1, j) * r;
  u[0] = root;
  for (int j = 2; j <= n; ++j) at(u, n, 1, j) = R(1, j);
  double* const y[kRows] = {sums.data(), sums.data() + n, sums.data() + 2 * n, sums.data() + 3 * n};
  // The first block is rows 2 .. 4, so that every later one has a whole
  // number of groups of four finished rows before it.
  for (int i0 = 2, count = std::min(kRows - 1, n - 1); i0 <= n; i0 += count, count = std::min(kRows, n - i0 + 1)) {
    // Sums of rows i0 .. i0+count-1, each from its diagonal on (0-based j).
    // Past the block's own triangle every row has a value in each column.
    const int square = std::min(n, i0 + count - 2);
    for (int j = i0 - 1; j < square; ++j)
      for (int q = 0; q < kRows; ++q) y[q][j] = q < count && j >= i0 - 1 + q ? at(a, n, i0 + q, j + 1) : 0.0;
    for (int j = square; j < n; ++j) {
      const float* column = a + static_cast<size_t>(j) * n + (i0 - 1);
      for (int q = 0; q < count; ++q) y[q][j] = column[q];
    }
    int k = 1;
    if (count == kRows) {
      for (; k + 3 < i0; k += 4) {
        const float* const x[4] = {&R(k, 1), &R(k + 1, 1), &R(k + 2, 1), &R(k + 3, 1)};
        double f[kRows][4];
        for (int q = 0; q < kRows; ++q)
          for (int t = 0; t < 4; ++t) f[q][t] = R(k + t, i0 + q);
        kernels::subtractFour(i0 - 1, n, x, f, y);
      }
    }
    for (; k < i0; ++k)
      for (int q = 0; q < count; ++q) {
        const float* row = &R(k, 1);
        const double f = R(k, i0 + q);
        subtractRows<1>(i0 + q - 1, n, &row, &f, y[q]);
      }
    // The block's own rows, each taking the ones before it in turn.
    for (int q = 0; q < count; ++q) {
      const int i = i0 + q;
      subtractBlockRows(n, i0, i, rows, y[q]);
      double s = y[q][i - 1];
      if (s < 0.0) s = 0.0;
      const float diag = static_cast<float>(std::sqrt(s));
      R(i, i) = diag;
      // A zero pivot is reported for the last row too: a factor with a zero
      // on its diagonal cannot be used to solve.
      if (!(diag > 0.0f)) {
        failed.push_back(i);
        continue;
      }
      for (int j = i + 1; j <= n; ++j) R(i, j) = static_cast<float>(y[q][j - 1] / diag);
    }
    // The finished rows into u, column by column.
    for (int j = i0; j <= n; ++j) {
      float* column = &at(u, n, i0, j);
      const int last = std::min(count, j - i0 + 1);
      for (int q = 0; q < last; ++q) column[q] = R(i0 + q, j);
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
