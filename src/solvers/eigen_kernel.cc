/*
 * Replaces a symmetric matrix by its eigenvectors, one array serving in turn as matrix,
 * accumulated transformation and eigenvector columns. tridiagonalise leaves the diagonal in d and
 * the off-diagonal in e[2..n]; ql rotates the columns while it drives e to zero, and
 * sortDescending moves values and columns together. The steps must run in that order. Casts to
 * float round at fixed points, so moving one can change the results.
 */
#include "solvers/eigen_kernel.h"

#include <cmath>
#include <utility>

namespace velor::eigen {

namespace {

using X = long double;  // the precision of an expression

inline float& at(float* a, int n, int i, int k) { return a[(k - 1) * n + (i - 1)]; }

// sqrt(a^2 + b^2) without overflow or destructive underflow.
X hyp(X a, X b) {
  // Factoring out the larger magnitude keeps the squared ratio at most 1: hyp(3, 4) is 4 * sqrt(1
  // + 0.75^2) = 5.
  X p = std::fabs(a), q = std::fabs(b);
  if (p > q) return p * std::sqrt(1.0L + (q / p) * (q / p));
  if (q == 0.0L) return 0.0L;
  return q * std::sqrt(1.0L + (p / q) * (p / q));
}

// |a| with the sign of b (+ for b = 0).
inline X withSign(X a, X b) { return b >= 0.0L ? std::fabs(a) : -std::fabs(a); }

}  // namespace

void tridiagonalise(int n, float* a, float* d0, float* e0) {
  float* d = d0 - 1;  // d[1..n]
  float* e = e0 - 1;
  auto A = [&](int i, int k) -> float& { return at(a, n, i, k); };
  // Step i clears row i left of column i - 1, then updates the leading block in its lower triangle
  // only.
  for (int i = n; i >= 2; --i) {
    int l = i - 1;
    float h = 0.0f, scale = 0.0f;
    if (l > 1) {
      X sum = 0.0L;
      for (int k = 1; k <= l; ++k) sum += std::fabs(X(A(i, k)));
      scale = static_cast<float>(sum);
      // The row is already zero, so h stays 0, which tells the accumulation to skip it.
      if (scale == 0.0f) {
        e[i] = A(i, l);
      } else {
        X hs = 0.0L;
        for (int k = 1; k <= l; ++k) {
          A(i, k) = static_cast<float>(X(A(i, k)) / scale);
          hs += X(A(i, k)) * A(i, k);
        }
        h = static_cast<float>(hs);
        // g gets the sign opposite to f, so f - g cannot cancel. For a row 3 4, scale is 7, f =
        // 4/7 and g = -5/7, giving e[i] = -5, h = 45/49 and a last vector entry of 9/7.
        float f = A(i, l);
        float g = static_cast<float>(-withSign(std::sqrt(X(h)), X(f)));
        e[i] = static_cast<float>(X(scale) * g);
        h = static_cast<float>(X(h) - X(f) * g);
        A(i, l) = static_cast<float>(X(f) - g);
        f = 0.0f;
        for (int j = 1; j <= l; ++j) {
          A(j, i) = static_cast<float>(X(A(i, j)) / h);
          X gs = 0.0L;
          for (int k = 1; k <= j; ++k) gs += X(A(j, k)) * A(i, k);
          for (int k = j + 1; k <= l; ++k) gs += X(A(k, j)) * A(i, k);
          g = static_cast<float>(gs);
          e[j] = static_cast<float>(X(g) / h);
          f = static_cast<float>(X(f) + X(e[j]) * A(i, j));
        }
        // With u the scaled row, e holds p = A u / h; subtracting hh * u turns it into q, and the
        // block becomes A - u q' - q u'. Row j needs only e[1..j], which is q by then.
        float hh = static_cast<float>(X(f) / (X(h) + h));
        for (int j = 1; j <= l; ++j) {
          f = A(i, j);
          g = static_cast<float>(X(e[j]) - X(hh) * f);
          e[j] = g;
          for (int k = 1; k <= j; ++k)
            A(j, k) = static_cast<float>(X(A(j, k)) - (X(f) * e[k] + X(g) * A(i, k)));
        }
      }
    } else {
      e[i] = A(i, l);
    }
    d[i] = h;
  }
  d[1] = 0.0f;
  e[1] = 0.0f;
  // Accumulate the transformations; the row of each Householder vector is
  // still in the lower triangle, its scaled copy in the upper one.
  for (int i = 1; i <= n; ++i) {
    int l = i - 1;
    if (d[i] != 0.0f) {
      for (int j = 1; j <= l; ++j) {
        X gs = 0.0L;
        for (int k = 1; k <= l; ++k) gs += X(A(i, k)) * A(k, j);
        float g = static_cast<float>(gs);
        for (int k = 1; k <= l; ++k) A(k, j) = static_cast<float>(X(A(k, j)) - X(g) * A(k, i));
      }
    }
    // The diagonal is saved before row and column i become those of the identity, which the next
    // step needs in its leading block.
    d[i] = A(i, i);
    A(i, i) = 1.0f;
    for (int j = 1; j <= l; ++j) A(j, i) = A(i, j) = 0.0f;
  }
}

int ql(int n, float* d0, float* e0, float* z) {
  float* d = d0 - 1;
  float* e = e0 - 1;
  auto Z = [&](int i, int k) -> float& { return at(z, n, i, k); };
  int unresolved = 0;
  // From here on e[i] couples d[i] and d[i + 1].
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  if (n >= 1) e[n] = 0.0f;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    for (;;) {
      // m stops at the first negligible e[m] from l on, or at n; m == l means that d[l] is
      // isolated.
      int m = l;
      for (; m <= n - 1; ++m) {
        float dd = static_cast<float>(std::fabs(X(d[m])) + std::fabs(X(d[m + 1])));
        // Compared as formed, without rounding the sum to single precision.
        if (std::fabs(X(e[m])) + X(dd) == X(dd)) break;
      }
      if (m == l) break;
      if (iter > kMaxIterations - 1) {
        ++unresolved;
        break;
      }
      ++iter;
      // The shift comes from the 2 x 2 block at l. With both diagonals 2 and e[l] = 1, g is 0 and
      // r is 1, so g becomes d[m] - 1, and 1 is an eigenvalue of that block.
      float g = static_cast<float>((X(d[l + 1]) - d[l]) / (2.0L * e[l]));
      float r = static_cast<float>(hyp(g, 1.0L));
      g = static_cast<float>(X(d[m]) - d[l] + X(e[l]) / (X(g) + withSign(r, g)));
      float s = 1.0f, c = 1.0f, p = 0.0f;
      bool restart = false;
      for (int i = m - 1; i >= l; --i) {
        float f = static_cast<float>(X(s) * e[i]);
        float b = static_cast<float>(X(c) * e[i]);
        r = static_cast<float>(hyp(f, g));
        e[i + 1] = r;
        if (r == 0.0f) {
          // Underflow: the matrix splits here; start over for the same l.
          d[i + 1] = static_cast<float>(X(d[i + 1]) - p);
          e[m] = 0.0f;
          // iter is not reset, so restarts count towards the limit too.
          restart = true;
          break;
        }
        s = static_cast<float>(X(f) / r);
        c = static_cast<float>(X(g) / r);
        g = static_cast<float>(X(d[i + 1]) - p);
        r = static_cast<float>((X(d[i]) - g) * s + 2.0L * c * b);
        p = static_cast<float>(X(s) * r);
        d[i + 1] = static_cast<float>(X(g) + p);
        g = static_cast<float>(X(c) * r - b);
        for (int k = 1; k <= n; ++k) {
          f = Z(k, i + 1);
          Z(k, i + 1) = static_cast<float>(X(s) * Z(k, i) + X(c) * f);
          Z(k, i) = static_cast<float>(X(c) * Z(k, i) - X(s) * f);
        }
      }
      if (restart) continue;
      d[l] = static_cast<float>(X(d[l]) - p);
      e[l] = g;
      // The first rotation of the sweep stored r in e[m]; zero restores the split there.
      e[m] = 0.0f;
    }
  }
  return unresolved;
}

void sortDescending(int n, float* d0, float* z) {
  float* d = d0 - 1;
  for (int i = 1; i <= n - 1; ++i) {
    int k = i;
    float p = d[i];
    for (int j = i + 1; j <= n; ++j)
      if (d[j] >= p) {  // among equal values the later one wins
        k = j;
        p = d[j];
      }
    if (k != i) {
      std::swap(d[i], d[k]);
      for (int r = 1; r <= n; ++r) std::swap(at(z, n, r, i), at(z, n, r, k));
    }
  }
}

int symmetricEigen(int n, float* a, float* d, float* e) {
  // tridiagonalise writes d[1] and e[1] unconditionally, which empty arrays could not hold.
  if (n < 1) return 0;
  tridiagonalise(n, a, d, e);
  int unresolved = ql(n, d, e, a);
  sortDescending(n, d, a);
  return unresolved;
}

}  // namespace velor::eigen
