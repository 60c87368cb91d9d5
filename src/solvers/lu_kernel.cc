#include "solvers/lu_kernel.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/control.h"
#include "solvers/kernel_blocks.h"
#include "solvers/kernel_clones.h"

namespace velor::lu {

namespace {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
}  // namespace

namespace {

// Columns factorised together: the updates by the columns already done are
// applied to all of them in one pass over L, so that each value of L loaded
// serves kBlock columns.
constexpr int kBlock = 4;

// Applies the finished columns k = from .. to-1 of L to the working columns
// w[0..cols-1] (double, n values each) of the columns that follow: for each
// k in ascending order its U entry is rounded and stored, then its multiple
// of L's column k is taken from the rows below it.  Every sum is thus formed
// in the order k = 1, 2, ... that the dot products of Crout's method use,
// with the same rounded U entries, so the factorisation is the same to the
// last bit; only the loops run along columns, where the values are adjacent.
// A full block takes four k at a time: their U entries come from the small
// triangle of rows k .. k+3 first, then the rows below take all four terms
// in one pass, still in the order k, k+1, k+2, k+3.
VELOR_KERNEL_CLONES
void applyColumns(int n, float* a, int from, int to, double* w, int firstCol, int cols) {
  auto column = [&](int k) -> const float* { return a + static_cast<long>(k - 1) * n; };
  // The rounded entry goes to the matrix only: a working sum's rows above
  // the ones still being formed are never read again.
  auto roundEntry = [&](int c, int row0) {  // row0: 0-based row of the U entry
    const float rounded = static_cast<float>(w[c * n + row0]);
    a[static_cast<long>(firstCol + c - 1) * n + row0] = rounded;
    return static_cast<double>(rounded);
  };
  int k = from;
  if (cols == kBlock) {
    double* const y[kBlock] = {w, w + n, w + 2 * n, w + 3 * n};
    for (; k + 3 < to; k += 4) {
      const float* const x[4] = {column(k), column(k + 1), column(k + 2), column(k + 3)};
      // The U entries of rows k .. k+3, each after the terms of the rows
      // above it in the group (rows are 0-based here, k's row is r0).
      const int r0 = k - 1;
      double f[kBlock][4];
      for (int c = 0; c < kBlock; ++c) {
        const double* wc = y[c];
        double v1 = wc[r0 + 1], v2 = wc[r0 + 2], v3 = wc[r0 + 3];
        const float u0 = static_cast<float>(wc[r0]);
        v1 -= static_cast<double>(x[0][r0 + 1]) * u0;
        v2 -= static_cast<double>(x[0][r0 + 2]) * u0;
        v3 -= static_cast<double>(x[0][r0 + 3]) * u0;
        const float u1 = static_cast<float>(v1);
        v2 -= static_cast<double>(x[1][r0 + 2]) * u1;
        v3 -= static_cast<double>(x[1][r0 + 3]) * u1;
        const float u2 = static_cast<float>(v2);
        v3 -= static_cast<double>(x[2][r0 + 3]) * u2;
        const float u3 = static_cast<float>(v3);
        float* ac = a + static_cast<long>(firstCol + c - 1) * n + r0;
        ac[0] = u0, ac[1] = u1, ac[2] = u2, ac[3] = u3;
        f[c][0] = u0, f[c][1] = u1, f[c][2] = u2, f[c][3] = u3;
      }
      kernels::subtractFour(k + 3, n, x, f, y);
    }
  }
  for (; k < to; ++k) {
    const float* lk = column(k);  // L's column k, rows 1..n at lk[0..]
    for (int c = 0; c < cols; ++c) {
      double* wc = w + c * n;
      const double uc = roundEntry(c, k - 1);
      for (int i = k; i < n; ++i) wc[i] -= static_cast<double>(lk[i]) * uc;
    }
  }
}

// Rows from .. n-1 (0-based) of a finished column: its sums w rounded into
// col, and the pivot row chosen among them, the one of largest scaled
// magnitude, the later one on a tie; `from` when none is a number.  The
// measure's bits, which order non-negative floats as their values do, are
// put above the row number, so that one maximum in whole numbers finds the
// largest measure and, among equal ones, the last row; it runs in vectors.
// A NaN is no candidate, as it fails every comparison of the plain search.
VELOR_KERNEL_CLONES
int storePivotColumn(int from, int n, const double* w, float* col, const float* scale) {
  int64_t best = -1;
  for (int i = from; i < n; ++i) {
    const float v = static_cast<float>(w[i]);
    col[i] = v;
    const uint32_t bits = std::bit_cast<uint32_t>(scale[i] * std::fabs(v));
    const int64_t key = bits <= 0x7f800000u ? (static_cast<int64_t>(bits) << 32) | i : -1;
    best = std::max(best, key);
  }
  return best < 0 ? from : static_cast<int>(best & 0xffffffff);
}

// scale[i] = 1 / the largest magnitude in row i+1; false when a row is zero.
VELOR_KERNEL_CLONES
bool rowScales(int n, const float* a, float* scale) {
  for (int i = 0; i < n; ++i) scale[i] = 0.0f;
  for (int j = 0; j < n; ++j) {
    const float* col = a + static_cast<long>(j) * n;
    for (int i = 0; i < n; ++i) scale[i] = std::max(scale[i], std::fabs(col[i]));
  }
  for (int i = 0; i < n; ++i)
    if (scale[i] == 0.0f) return false;
  for (int i = 0; i < n; ++i) scale[i] = 1.0f / scale[i];
  return true;
}

}  // namespace

VELOR_KERNEL_CLONES bool decompose(int n, float* a, int16_t* pivot, int16_t& sign, float* scale) {
  sign = 1;
  // Implicit scaling: every row is measured by its largest element, so the
  // pivot choice does not depend on how the equations happen to be scaled.
  if (!rowScales(n, a, scale)) return false;
  std::vector<double> work(static_cast<size_t>(kBlock) * n);
  std::vector<std::pair<int, int>> exchanges;  // (step, row), in the order made
  for (int j0 = 1; j0 <= n; j0 += kBlock) {
    const int cols = std::min(kBlock, n - j0 + 1);
    double* w = work.data();
    // Row exchanges reach a column only when it is loaded: the earlier
    // steps' exchanges are made here, in the order they were made.
    for (int c = 0; c < cols; ++c) {
      double* wc = w + c * n;
      for (int i = 1; i <= n; ++i) wc[i - 1] = at(a, n, i, j0 + c);
      for (const auto& [r, p] : exchanges) std::swap(wc[r - 1], wc[p - 1]);
    }
    // The columns before the block, all at once.
    applyColumns(n, a, 1, j0, w, j0, cols);
    for (int c = 0; c < cols; ++c) {
      const int j = j0 + c;
      double* wj = w + c * n;
      // Within the block, column j takes the block's earlier columns, which
      // are finished by now; then its pivot is chosen among rows j .. n.
      applyColumns(n, a, j0, j, wj, j, 1);
      const int p = storePivotColumn(j - 1, n, wj, a + static_cast<long>(j - 1) * n, scale) + 1;
      if (p != j) {
        // The columns done so far; the later ones take it when loaded.
        for (int k = 1; k <= j; ++k) std::swap(at(a, n, p, k), at(a, n, j, k));
        // The block's later columns are half-way through their sums: their
        // rows are exchanged with the matrix's.
        for (int c2 = c + 1; c2 < cols; ++c2) std::swap(w[c2 * n + (p - 1)], w[c2 * n + (j - 1)]);
        exchanges.emplace_back(j, p);
        sign = static_cast<int16_t>(-sign);
        scale[p - 1] = scale[j - 1];
      }
      pivot[j - 1] = static_cast<int16_t>(p);
      // A zero pivot is not fatal: the tiny value keeps the substitution going
      // and the result shows the singularity as very large numbers.
      if (at(a, n, j, j) == 0.0f) at(a, n, j, j) = kTiny;
      if (j < n) {
        const float inv = 1.0f / at(a, n, j, j);
        for (int i = j + 1; i <= n; ++i) at(a, n, i, j) *= inv;
      }
    }
  }
  return true;
}

namespace {

// Rows substituted together: L(i..i+3, k) and U(i..i+3, k) are adjacent in
// the column-major factorisation, and four independent sums keep the
// arithmetic units busy even for a single right-hand side.
constexpr int kRows = 4;
// Right-hand sides substituted together: a row of 32 (or 8) values is a few
// vectors of independent sums, which hide the latency of each addition.
constexpr int kWidest = 32, kWide = 8;

// Forward and back substitution of `W` right-hand sides held row by row in
// x (x[(i-1)*W + c], double): every value is the sum of its terms in the
// order k = 1, 2, ... (forward) and k = i+1, ..., n (back), formed in double
// from the rounded single-precision values before it, so each column comes
// out the same whatever W.
// Rows above `first` are zero in every column and stay so: their terms,
// all zero, are left out, as leading zeros of a right-hand side need no work.
template <int W>
VELOR_KERNEL_CLONES void substituteRows(int n, const float* lu, double* x, int first) {
  auto L = [&](int i, int k) { return lu[static_cast<long>(k - 1) * n + (i - 1)]; };
  // Forward: L y = b, L with a unit diagonal.
  for (int i0 = first; i0 <= n; i0 += kRows) {
    const int rows = std::min(kRows, n - i0 + 1);
    double acc[kRows][W];
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < W; ++c) acc[r][c] = x[(i0 + r - 1) * W + c];
    if (rows == kRows) {
      for (int k = first; k < i0; ++k) {
        const float* lk = lu + static_cast<long>(k - 1) * n + (i0 - 1);
        const double* y = x + (k - 1) * W;
        for (int r = 0; r < kRows; ++r)
          for (int c = 0; c < W; ++c) acc[r][c] -= static_cast<double>(lk[r]) * y[c];
      }
    } else {
      for (int k = first; k < i0; ++k)
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < W; ++c) acc[r][c] -= static_cast<double>(L(i0 + r, k)) * x[(k - 1) * W + c];
    }
    for (int r = 0; r < rows; ++r) {
      for (int q = 0; q < r; ++q)
        for (int c = 0; c < W; ++c) acc[r][c] -= static_cast<double>(L(i0 + r, i0 + q)) * x[(i0 + q - 1) * W + c];
      for (int c = 0; c < W; ++c) x[(i0 + r - 1) * W + c] = static_cast<float>(acc[r][c]);
    }
  }
  // Back: U x = y, from the last row up; rows i0-rows+1 .. i0 together.
  for (int i0 = n; i0 >= 1; i0 -= kRows) {
    const int rows = std::min(kRows, i0);
    const int top = i0 - rows + 1;
    double acc[kRows][W];
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < W; ++c) acc[r][c] = x[(top + r - 1) * W + c];
    // Each row's sum runs k = i+1 .. n in order: first the rows of the
    // group below it (the triangle), then the rows below the group.  So the
    // group's own rows are finished last-first, each taking the ones after it.
    for (int r = rows - 1; r >= 0; --r) {
      const int i = top + r;
      for (int q = r + 1; q < rows; ++q)
        for (int c = 0; c < W; ++c) acc[r][c] -= static_cast<double>(L(i, top + q)) * x[(top + q - 1) * W + c];
      for (int k = i0 + 1; k <= n; ++k)
        for (int c = 0; c < W; ++c) acc[r][c] -= static_cast<double>(L(i, k)) * x[(k - 1) * W + c];
      const double diag = L(i, i);
      for (int c = 0; c < W; ++c) x[(i - 1) * W + c] = static_cast<float>(acc[r][c] / diag);
    }
  }
}

// One block of up to W right-hand sides: interchanged, substituted, stored.
template <int W>
void substituteBlock(int n, const float* lu, const int16_t* pivot, int cols, float* b0, int ldb, double* x) {
  for (int i = 1; i <= n; ++i)
    for (int c = 0; c < W; ++c) x[(i - 1) * W + c] = c < cols ? b0[static_cast<long>(c) * ldb + (i - 1)] : 0.0f;
  // The row interchanges of the factorisation, in the order they were made.
  for (int i = 1; i <= n; ++i) {
    const int p = pivot[i - 1];
    if (p != i)
      for (int c = 0; c < W; ++c) std::swap(x[(i - 1) * W + c], x[(p - 1) * W + c]);
  }
  int first = n + 1;
  for (int i = 1; i <= n && first > n; ++i)
    for (int c = 0; c < W; ++c)
      if (x[(i - 1) * W + c] != 0.0) first = i;
  substituteRows<W>(n, lu, x, std::min(first, n));
  for (int c = 0; c < cols; ++c)
    for (int i = 1; i <= n; ++i) b0[static_cast<long>(c) * ldb + (i - 1)] = static_cast<float>(x[(i - 1) * W + c]);
}

}  // namespace

void substitute(int n, const float* lu, const int16_t* pivot, int m, float* b0, int ldb) {
  if (n < 1 || m < 1) return;
  std::vector<double> x(static_cast<size_t>(n) * kWidest);
  int c = 0;
  for (; c + kWidest <= m; c += kWidest)
    substituteBlock<kWidest>(n, lu, pivot, kWidest, b0 + static_cast<long>(c) * ldb, ldb, x.data());
  for (; c + kWide <= m; c += kWide)
    substituteBlock<kWide>(n, lu, pivot, kWide, b0 + static_cast<long>(c) * ldb, ldb, x.data());
  for (; c < m; ++c) substituteBlock<1>(n, lu, pivot, 1, b0 + static_cast<long>(c) * ldb, ldb, x.data());
}

void invert(int n, const float* lu, const int16_t* pivot, float* inv) {
  if (n < 1) return;
  // The columns of the identity, interchanged: row i of the permuted
  // identity holds its one in column order[i].  Taking the columns in the
  // order of the rows their ones land in, every block of them begins with
  // as many zero rows as the block's first one: the forward substitution
  // starts there.
  std::vector<int> order(n + 1);
  for (int i = 1; i <= n; ++i) order[i] = i;
  for (int i = 1; i <= n; ++i) std::swap(order[i], order[pivot[i - 1]]);
  std::vector<double> x(static_cast<size_t>(n) * kWidest);
  auto block = [&](auto width, int r0) {
    constexpr int W = decltype(width)::value;
    std::fill(x.begin(), x.end(), 0.0);
    for (int c = 0; c < W; ++c) x[(r0 + c - 1) * W + c] = 1.0;
    substituteRows<W>(n, lu, x.data(), r0);
    for (int c = 0; c < W; ++c)
      for (int i = 1; i <= n; ++i) at(inv, n, i, order[r0 + c]) = static_cast<float>(x[(i - 1) * W + c]);
  };
  int r0 = 1;
  for (; r0 + kWidest - 1 <= n; r0 += kWidest) block(std::integral_constant<int, kWidest>{}, r0);
  for (; r0 + kWide - 1 <= n; r0 += kWide) block(std::integral_constant<int, kWide>{}, r0);
  for (; r0 <= n; ++r0) block(std::integral_constant<int, 1>{}, r0);
}

Determinant determinant(int n, int sign, const float* lu) {
  // The product is rescaled by powers of ten as it grows, so that neither
  // overflow nor underflow can occur.  The running product and scale are kept
  // in double so that a diagonal spanning more decades than the rescaling
  // can follow in one step still yields a representable mantissa.
  double d = sign;
  double scale = 1.0;
  int k = 0;
  long exponent = 0;
  for (int j = 1; j <= n; ++j) {
    d *= at(lu, n, j, j);
    double t = std::fabs(d);
    for (int rep = 0; rep < 10; ++rep) {
      double v = scale * t;
      if (v > 20.0) {
        scale *= 0.1;
        ++k;
      }
      if (v < 1.0) {
        scale *= 10.0;
        --k;
      }
      if (v >= 1.0 && v < 12.0) break;
    }
    d *= scale;
    exponent += k;
  }
  // Bring a mantissa that the bounded rescaling left behind back between 1
  // and 20; ordinary products are already there and stay as they are.
  if (std::isfinite(d) && d != 0.0) {
    while (std::fabs(d) >= 20.0) {
      d *= 0.1;
      ++exponent;
    }
    while (std::fabs(d) < 1.0) {
      d *= 10.0;
      --exponent;
    }
  }
  Determinant r;
  r.mantissa = static_cast<float>(d);
  r.exponent = static_cast<int>(exponent);
  return r;
}

int determinantSign(int n, int sign, const float* lu) {
  int d = sign;
  for (int j = 1; j <= n; ++j)
    if (at(lu, n, j, j) < 0.0f) d = -d;
  return d;
}

namespace {
// bound[j-1] >= sum over k < j of |l(j,k) u(k,j)|, from two passes down
// the columns: the largest |l(j,k)| of each row and the sum of |u(k,j)| of
// each column.
VELOR_KERNEL_CLONES std::vector<double> pivotTermBounds(int n, const float* lu) {
  std::vector<double> rowMax(n, 0.0), bound(n, 0.0);
  for (int k = 1; k <= n; ++k) {
    const float* col = lu + static_cast<long>(k - 1) * n;  // col[i-1] = lu(i, k)
    // Eight partial sums: a bound needs no particular order of its terms,
    // and one running sum would wait on each addition in turn.
    double part[8] = {};
    int i = 0;
    for (; i + 8 <= k - 1; i += 8)
      for (int q = 0; q < 8; ++q) part[q] += std::fabs(col[i + q]);
    for (; i < k - 1; ++i) part[0] += std::fabs(col[i]);
    double columnSum = 0.0;
    for (double p : part) columnSum += p;
    bound[k - 1] = rowMax[k - 1] * columnSum;
    for (int i = k; i < n; ++i) rowMax[i] = std::max(rowMax[i], static_cast<double>(std::fabs(col[i])));
  }
  return bound;
}
}  // namespace

SingularPivot singularPivot(int n, const float* lu, const int16_t* pivot, const float* a) {
  // The rows in the order elimination left them: step j's pivot row is fixed
  // once step j has exchanged it in.
  std::vector<int> rowAt(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) rowAt[i] = i;
  for (int j = 1; j <= n; ++j) {
    const int p = pivot[j - 1];
    if (p >= 1 && p <= n) std::swap(rowAt[j], rowAt[p]);
  }
  // Pivot j is a(r,j) - sum of l(j,k) u(k,j): where the matrix is singular
  // it should vanish, and what is left is the rounding of those terms, a
  // few units of the last place of their magnitudes.  A regular matrix of
  // wide range (a long cantilever, a stiff spring on a soft member) keeps
  // its pivots far above that.
  constexpr double kResidue = 8.0 * std::numeric_limits<float>::epsilon();
  // The sum of the terms runs along row j of L, across the columns; it is
  // formed only for a pivot that a bound taken down the columns cannot
  // clear: |l(j,k)| <= the row's largest, times the column's sum of |u(k,j)|.
  std::vector<double> bound;
  if (a != nullptr) bound = pivotTermBounds(n, lu);
  for (int j = 1; j <= n; ++j) {
    const float u = std::fabs(at(lu, n, j, j));
    bool singular = u <= kTiny;
    if (!singular && a != nullptr) {
      const double first = std::fabs(at(a, n, rowAt[j], j));
      // The bound's margin covers the rounding of both sums many times over.
      if (!(u > kResidue * (first + bound[j - 1]) * (1.0 + 1e-9))) {
        double terms = first;
        for (int k = 1; k < j; ++k) terms += std::fabs(double(at(lu, n, j, k)) * at(lu, n, k, j));
        singular = u <= kResidue * terms;
      }
    }
    if (singular) return SingularPivot{j, rowAt[j]};
  }
  return SingularPivot{};
}

bool pivotsValid(int n, const int16_t* pivot, int sign) {
  if (sign != 1 && sign != -1) return false;
  for (int j = 1; j <= n; ++j)
    if (pivot[j - 1] < j || pivot[j - 1] > n) return false;
  return true;
}

}  // namespace velor::lu
