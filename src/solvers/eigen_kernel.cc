#include "solvers/eigen_kernel.h"

#include <cmath>
#include <utility>
#include <vector>

#include "solvers/kernel_clones.h"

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

// The plane rotation of two columns of the eigenvectors.  The products of
// single-precision values are exact in double, and so is nearly always
// their sum: the columns come out as they would in wider arithmetic.  It
// runs in vectors beside the scalar recurrence of the sweep, which does not
// wait for it.
VELOR_KERNEL_CLONES void rotate(int n, float* __restrict zi, float* __restrict zi1, float s, float c) {
  const double sd = s, cd = c;
  for (int k = 0; k < n; ++k) {
    const double f = zi1[k], z = zi[k];
    zi1[k] = static_cast<float>(sd * z + cd * f);
    zi[k] = static_cast<float>(cd * z - sd * f);
  }
}

// The loops of the reduction that cost n^3, each written so that every sum
// adds its terms in the same order as one sum at a time would, in double:
// the products of single-precision values are exact there, and the work of
// several sums is interleaved, not reordered.

// e[j] = (A_l u)_j for j = 1 .. l, where A_l is the leading l x l block
// (its lower triangle) and u = row i of a (columns 1 .. l).  Four sums are
// formed side by side: their rows lie next to each other in every column.
VELOR_KERNEL_CLONES void symmetricProduct(int n, const float* a, int i, int l, float* e0) {
  auto A = [&](int r, int c) { return a[static_cast<long>(c - 1) * n + (r - 1)]; };
  float* e = e0 - 1;
  int j0 = 1;
  for (; j0 + 3 <= l; j0 += 4) {
    double acc[4] = {0.0, 0.0, 0.0, 0.0};
    for (int k = 1; k <= j0; ++k) {
      const double u = A(i, k);
      const float* col = a + static_cast<long>(k - 1) * n + (j0 - 1);  // rows j0 .. j0+3 of column k
      for (int q = 0; q < 4; ++q) acc[q] += double(col[q]) * u;
    }
    for (int k = j0 + 1; k <= j0 + 3; ++k) {
      const double u = A(i, k);
      for (int q = 0; q < 4; ++q) {
        const int j = j0 + q;
        acc[q] += (k <= j ? double(A(j, k)) : double(A(k, j))) * u;
      }
    }
    for (int k = j0 + 4; k <= l; ++k) {
      const double u = A(i, k);
      for (int q = 0; q < 4; ++q) acc[q] += double(A(k, j0 + q)) * u;
    }
    for (int q = 0; q < 4; ++q) e[j0 + q] = static_cast<float>(acc[q]);
  }
  for (int j = j0; j <= l; ++j) {
    double gs = 0.0;
    for (int k = 1; k <= j; ++k) gs += double(A(j, k)) * A(i, k);
    for (int k = j + 1; k <= l; ++k) gs += double(A(k, j)) * A(i, k);
    e[j] = static_cast<float>(gs);
  }
}

// A(j,k) -= f_j e_k + e_j u_k for k <= j <= l, f = u = row i of a: taken a
// column at a time, where the values lie next to each other.
VELOR_KERNEL_CLONES void rankTwoUpdate(int n, float* a, int i, int l, const float* e0) {
  const float* e = e0 - 1;
  const float* row = a + (i - 1);  // row[(k-1)*n] = A(i, k)
  for (int k = 1; k <= l; ++k) {
    float* col = a + static_cast<long>(k - 1) * n - 1;  // col[j] = A(j, k)
    const double ek = e[k], uk = row[static_cast<long>(k - 1) * n];
    for (int j = k; j <= l; ++j) {
      const double fj = row[static_cast<long>(j - 1) * n];
      col[j] = static_cast<float>(double(col[j]) - (fj * ek + double(e[j]) * uk));
    }
  }
}

// Columns 1 .. l of the accumulated transformation take reflection i:
// A(k,j) -= (sum_k A(i,k) A(k,j)) A(k,i).  The columns are independent, so
// four are summed side by side.
VELOR_KERNEL_CLONES void applyReflection(int n, float* a, int i, int l) {
  auto col = [&](int c) { return a + static_cast<long>(c - 1) * n - 1; };  // col(c)[r] = A(r, c)
  const float* vi = col(i);
  std::vector<double> u(l + 1);
  for (int k = 1; k <= l; ++k) u[k] = a[static_cast<long>(k - 1) * n + (i - 1)];
  int j0 = 1;
  for (; j0 + 3 <= l; j0 += 4) {
    float* c0 = col(j0);
    float* c1 = col(j0 + 1);
    float* c2 = col(j0 + 2);
    float* c3 = col(j0 + 3);
    double g0 = 0.0, g1 = 0.0, g2 = 0.0, g3 = 0.0;
    for (int k = 1; k <= l; ++k) {
      g0 += u[k] * c0[k];
      g1 += u[k] * c1[k];
      g2 += u[k] * c2[k];
      g3 += u[k] * c3[k];
    }
    const double h0 = static_cast<float>(g0), h1 = static_cast<float>(g1);
    const double h2 = static_cast<float>(g2), h3 = static_cast<float>(g3);
    for (int k = 1; k <= l; ++k) {
      const double v = vi[k];
      c0[k] = static_cast<float>(double(c0[k]) - h0 * v);
      c1[k] = static_cast<float>(double(c1[k]) - h1 * v);
      c2[k] = static_cast<float>(double(c2[k]) - h2 * v);
      c3[k] = static_cast<float>(double(c3[k]) - h3 * v);
    }
  }
  for (int j = j0; j <= l; ++j) {
    float* cj = col(j);
    double gs = 0.0;
    for (int k = 1; k <= l; ++k) gs += u[k] * cj[k];
    const double g = static_cast<float>(gs);
    for (int k = 1; k <= l; ++k) cj[k] = static_cast<float>(double(cj[k]) - g * vi[k]);
  }
}

}  // namespace

void tridiagonalise(int n, float* a, float* d0, float* e0) {
  float* d = d0 - 1;  // d[1..n]
  float* e = e0 - 1;
  auto A = [&](int i, int k) -> float& { return at(a, n, i, k); };
  for (int i = n; i >= 2; --i) {
    int l = i - 1;
    float h = 0.0f, scale = 0.0f;
    if (l > 1) {
      X sum = 0.0L;
      for (int k = 1; k <= l; ++k) sum += std::fabs(X(A(i, k)));
      scale = static_cast<float>(sum);
      if (scale == 0.0f) {
        e[i] = A(i, l);
      } else {
        X hs = 0.0L;
        for (int k = 1; k <= l; ++k) {
          A(i, k) = static_cast<float>(X(A(i, k)) / scale);
          hs += X(A(i, k)) * A(i, k);
        }
        h = static_cast<float>(hs);
        float f = A(i, l);
        float g = static_cast<float>(-withSign(std::sqrt(X(h)), X(f)));
        e[i] = static_cast<float>(X(scale) * g);
        h = static_cast<float>(X(h) - X(f) * g);
        A(i, l) = static_cast<float>(X(f) - g);
        f = 0.0f;
        for (int j = 1; j <= l; ++j) A(j, i) = static_cast<float>(X(A(i, j)) / h);
        symmetricProduct(n, a, i, l, e0);
        for (int j = 1; j <= l; ++j) {
          e[j] = static_cast<float>(X(e[j]) / h);
          f = static_cast<float>(X(f) + X(e[j]) * A(i, j));
        }
        float hh = static_cast<float>(X(f) / (X(h) + h));
        for (int j = 1; j <= l; ++j) e[j] = static_cast<float>(X(e[j]) - X(hh) * A(i, j));
        rankTwoUpdate(n, a, i, l, e0);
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
      applyReflection(n, a, i, l);
    }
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
  for (int i = 2; i <= n; ++i) e[i - 1] = e[i];
  if (n >= 1) e[n] = 0.0f;
  for (int l = 1; l <= n; ++l) {
    int iter = 0;
    for (;;) {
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
        rotate(n, &Z(1, i), &Z(1, i + 1), s, c);
      }
      if (restart) continue;
      d[l] = static_cast<float>(X(d[l]) - p);
      e[l] = g;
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
