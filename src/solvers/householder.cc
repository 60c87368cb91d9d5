#include "solvers/householder.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velor::householder {

namespace {
// Element k (1-based) of a strided vector.
inline double& el(double* u, int stride, int k) { return u[static_cast<long>(k - 1) * stride]; }
inline double el(const double* u, int stride, int k) { return u[static_cast<long>(k - 1) * stride]; }
}  // namespace

void construct(int pivot, int first, int last, double* u, int uStride, double& up) {
  if (pivot <= 0 || pivot >= first || first > last) return;
  double cl = std::fabs(el(u, uStride, pivot));
  for (int j = first; j <= last; ++j) cl = std::max(cl, std::fabs(el(u, uStride, j)));
  if (cl <= 0.0) return;
  // Scaled sum of squares: the norm cannot overflow or underflow.
  double clinv = 1.0 / cl;
  double sm = std::pow(el(u, uStride, pivot) * clinv, 2);
  for (int j = first; j <= last; ++j) sm += std::pow(el(u, uStride, j) * clinv, 2);
  cl *= std::sqrt(sm);
  if (el(u, uStride, pivot) > 0.0) cl = -cl;
  up = el(u, uStride, pivot) - cl;
  el(u, uStride, pivot) = cl;
}

void apply(int pivot, int first, int last, const double* u, int uStride, double up, double* c,
           int cElem, int cVec, int nv) {
  if (pivot <= 0 || pivot >= first || first > last) return;
  if (std::fabs(el(u, uStride, pivot)) <= 0.0 || nv <= 0) return;
  double b = up * el(u, uStride, pivot);
  if (b >= 0.0) return;  // the transformation is the identity
  b = 1.0 / b;
  for (int v = 0; v < nv; ++v) {
    double* cv = c + static_cast<long>(v) * cVec;
    double sm = el(cv, cElem, pivot) * up;
    for (int i = first; i <= last; ++i) sm += el(cv, cElem, i) * el(u, uStride, i);
    if (sm == 0.0) continue;
    sm *= b;
    el(cv, cElem, pivot) += sm * up;
    for (int i = first; i <= last; ++i) el(cv, cElem, i) += sm * el(u, uStride, i);
  }
}

int leastSquares(int rows, int cols, double* a0, int lda, int m, double* b0, int ldb) {
  const int diag = std::min(rows, cols);
  auto A = [&](int i, int j) -> double& { return a0[static_cast<long>(j - 1) * lda + (i - 1)]; };
  auto col = [&](int j) { return a0 + static_cast<long>(j - 1) * lda; };
  std::vector<double> h(cols + 1, 0.0), g(rows + 1, 0.0);
  std::vector<int> ip(diag + 1, 0);
  if (diag <= 0) return 0;

  constexpr double kFactor = 0.001;
  double hmax = 0.0;
  for (int j = 1; j <= diag; ++j) {
    int lmax = j;
    bool recompute = true;
    if (j != 1) {
      // Down-date the squared norms of the remaining columns by the row just
      // eliminated; recompute them only once cancellation may have eaten
      // their accuracy.
      for (int l = j; l <= cols; ++l) {
        h[l] -= A(j - 1, l) * A(j - 1, l);
        if (h[l] > h[lmax]) lmax = l;
      }
      recompute = !((hmax + kFactor * h[lmax]) - hmax > 0.0);
    }
    if (recompute) {
      lmax = j;
      for (int l = j; l <= cols; ++l) {
        double sm = 0.0;
        for (int i = j; i <= rows; ++i) sm += A(i, l) * A(i, l);
        h[l] = sm;
        if (h[l] > h[lmax]) lmax = l;
      }
      hmax = h[lmax];
    }
    ip[j] = lmax;
    if (lmax != j) {
      for (int i = 1; i <= rows; ++i) std::swap(A(i, j), A(i, lmax));
      h[lmax] = h[j];
    }
    construct(j, j + 1, rows, col(j), 1, h[j]);
    apply(j, j + 1, rows, col(j), 1, h[j], col(std::min(j + 1, cols)), 1, lda, cols - j);
    apply(j, j + 1, rows, col(j), 1, h[j], b0, 1, ldb, m);
  }

  // Pseudo-rank, measured against the magnitude of the first diagonal
  // element (its sign is that of the reflection and carries no meaning).
  const double tau = kRankTolerance * std::fabs(A(1, 1));
  int k = diag;
  for (int j = 1; j <= diag; ++j)
    if (std::fabs(A(j, j)) <= tau) {
      k = j - 1;
      break;
    }

  if (k == 0) {
    for (int c = 0; c < m; ++c)
      for (int i = 1; i <= cols; ++i) b0[static_cast<long>(c) * ldb + (i - 1)] = 0.0;
    return 0;
  }
  const int kp1 = k + 1;
  // Rank-deficient: reduce the first k rows to a triangle by transformations
  // from the right, so that the solution of minimum length comes out.
  if (k != cols)
    for (int ii = 1; ii <= k; ++ii) {
      int i = kp1 - ii;
      construct(i, kp1, cols, &A(i, 1), lda, g[i]);
      apply(i, kp1, cols, &A(i, 1), lda, g[i], a0, lda, 1, i - 1);
    }

  for (int c = 0; c < m; ++c) {
    double* b = b0 + static_cast<long>(c) * ldb;
    auto B = [&](int i) -> double& { return b[i - 1]; };
    for (int l = 1; l <= k; ++l) {
      int i = kp1 - l;
      double sm = 0.0;
      for (int j = i + 1; j <= k; ++j) sm += A(i, j) * B(j);
      B(i) = (B(i) - sm) / A(i, i);
    }
    if (k != cols) {
      for (int j = kp1; j <= cols; ++j) B(j) = 0.0;
      for (int i = 1; i <= k; ++i) apply(i, kp1, cols, &A(i, 1), lda, g[i], b, 1, ldb, 1);
    }
    for (int jj = 1; jj <= diag; ++jj) {
      int j = diag + 1 - jj;
      if (ip[j] != j) std::swap(B(ip[j]), B(j));
    }
  }
  return k;
}

}  // namespace velor::householder
