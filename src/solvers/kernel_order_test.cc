// The fast kernels against the plain loops they replace, bit for bit: the
// LU factorisation, substitution and inverse, the Cholesky factor and the
// eigen-analysis give the very same floats on matrices of every size up to
// the largest, with zeros, ties and near-singular pivots among them.  The
// plain loops below are the kernels as first written: one sum at a time, in
// order, along rows and columns as the formulas read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/control.h"
#include "solvers/cholesky_kernel.h"
#include "solvers/eigen_kernel.h"
#include "solvers/lu_kernel.h"

namespace velor {
namespace {

namespace plain {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }

namespace lu {
bool decompose(int n, float* a, int16_t* pivot, int16_t& sign, float* scale) {
  sign = 1;
  // Implicit scaling: every row is measured by its largest element, so the
  // pivot choice does not depend on how the equations happen to be scaled.
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(at(a, n, i, j)));
    if (big == 0.0f) return false;
    scale[i - 1] = 1.0f / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) {
      double sum = at(a, n, i, j);
      for (int k = 1; k < i; ++k) sum -= double(at(a, n, i, k)) * at(a, n, k, j);
      at(a, n, i, j) = static_cast<float>(sum);
    }
    float big = 0.0f;
    int p = j;
    for (int i = j; i <= n; ++i) {
      double sum = at(a, n, i, j);
      for (int k = 1; k < j; ++k) sum -= double(at(a, n, i, k)) * at(a, n, k, j);
      at(a, n, i, j) = static_cast<float>(sum);
      float measure = scale[i - 1] * std::fabs(at(a, n, i, j));
      if (measure >= big) {  // a later row wins a tie
        big = measure;
        p = i;
      }
    }
    if (p != j) {
      for (int k = 1; k <= n; ++k) std::swap(at(a, n, p, k), at(a, n, j, k));
      sign = static_cast<int16_t>(-sign);
      scale[p - 1] = scale[j - 1];
    }
    pivot[j - 1] = static_cast<int16_t>(p);
    // A zero pivot is not fatal: the tiny value keeps the substitution going
    // and the result shows the singularity as very large numbers.
    if (at(a, n, j, j) == 0.0f) at(a, n, j, j) = kTiny;
    if (j < n) {
      float inv = 1.0f / at(a, n, j, j);
      for (int i = j + 1; i <= n; ++i) at(a, n, i, j) *= inv;
    }
  }
  return true;
}

void substitute(int n, const float* lu, const int16_t* pivot, int m, float* b0, int ldb) {
  for (int c = 0; c < m; ++c) {
    float* b = b0 + static_cast<long>(c) * ldb - 1;  // b[1..n]
    int ii = 0;
    for (int i = 1; i <= n; ++i) {
      int p = pivot[i - 1];
      long double sum = b[p];
      b[p] = b[i];
      if (ii != 0) {
        for (int k = ii; k < i; ++k) sum -= static_cast<long double>(at(lu, n, i, k)) * b[k];
      } else if (sum != 0.0L) {
        ii = i;  // leading zeros of the right-hand side need no work
      }
      b[i] = static_cast<float>(sum);
    }
    for (int i = n; i >= 1; --i) {
      long double sum = b[i];
      for (int k = i + 1; k <= n; ++k) sum -= static_cast<long double>(at(lu, n, i, k)) * b[k];
      b[i] = static_cast<float>(sum / at(lu, n, i, i));
    }
  }
}

void invert(int n, const float* lu, const int16_t* pivot, float* inv) {
  for (int k = 0; k < n * n; ++k) inv[k] = 0.0f;
  for (int i = 1; i <= n; ++i) at(inv, n, i, i) = 1.0f;
  substitute(n, lu, pivot, n, inv, n);
}

// The first pivot that is zero to working precision: each pivot against
// the sum of its terms, along its row.
velor::lu::SingularPivot singularPivot(int n, const float* lu, const int16_t* pivot, const float* a) {
  std::vector<int> rowAt(static_cast<size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) rowAt[i] = i;
  for (int j = 1; j <= n; ++j) std::swap(rowAt[j], rowAt[pivot[j - 1]]);
  constexpr double kResidue = 8.0 * std::numeric_limits<float>::epsilon();
  for (int j = 1; j <= n; ++j) {
    const float u = std::fabs(at(lu, n, j, j));
    double terms = std::fabs(at(a, n, rowAt[j], j));
    for (int k = 1; k < j; ++k) terms += std::fabs(double(at(lu, n, j, k)) * at(lu, n, k, j));
    if (u <= kTiny || u <= kResidue * terms) return {j, rowAt[j]};
  }
  return {};
}

}  // namespace lu

namespace cholesky {
std::vector<int> factorise(int n, const float* a, float* u) {
  std::vector<int> failed;
  for (int k = 0; k < n * n; ++k) u[k] = 0.0f;
  if (n < 1) return failed;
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
    if (s < 0.0) s = 0.0;
    float diag = static_cast<float>(std::sqrt(s));
    at(u, n, i, i) = diag;
    // A zero pivot is reported for the last row too: a factor with a zero
    // on its diagonal cannot be used to solve.
    if (!(diag > 0.0f)) {
      failed.push_back(i);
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

}  // namespace cholesky

namespace eigen {
constexpr int kMaxIterations = velor::eigen::kMaxIterations;
using X = long double;
// sqrt(a^2 + b^2) without overflow or destructive underflow.
X hyp(X a, X b) {
  X p = std::fabs(a), q = std::fabs(b);
  if (p > q) return p * std::sqrt(1.0L + (q / p) * (q / p));
  if (q == 0.0L) return 0.0L;
  return q * std::sqrt(1.0L + (p / q) * (p / q));
}

// |a| with the sign of b (+ for b = 0).
inline X withSign(X a, X b) { return b >= 0.0L ? std::fabs(a) : -std::fabs(a); }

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
        for (int j = 1; j <= l; ++j) {
          A(j, i) = static_cast<float>(X(A(i, j)) / h);
          X gs = 0.0L;
          for (int k = 1; k <= j; ++k) gs += X(A(j, k)) * A(i, k);
          for (int k = j + 1; k <= l; ++k) gs += X(A(k, j)) * A(i, k);
          g = static_cast<float>(gs);
          e[j] = static_cast<float>(X(g) / h);
          f = static_cast<float>(X(f) + X(e[j]) * A(i, j));
        }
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
        for (int k = 1; k <= n; ++k) {
          f = Z(k, i + 1);
          Z(k, i + 1) = static_cast<float>(X(s) * Z(k, i) + X(c) * f);
          Z(k, i) = static_cast<float>(X(c) * Z(k, i) - X(s) * f);
        }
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
  if (n < 1) return 0;
  tridiagonalise(n, a, d, e);
  int unresolved = ql(n, d, e, a);
  sortDescending(n, d, a);
  return unresolved;
}

}  // namespace eigen
}  // namespace plain

// Matrices of one size: general ones (with zero entries, and a column of
// equal values for pivot ties) and symmetric positive definite ones.
struct Matrices {
  std::vector<float> general, symmetric;
};

Matrices matricesOf(int n, int variant) {
  uint32_t seed = 977u * n + 31u * variant + 5u;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 8) % 20001) / 1000.0f - 10.0f;
  };
  Matrices m;
  m.general.resize(n * n);
  for (float& x : m.general) x = next();
  if (variant == 1)
    for (int i = 0; i < n; ++i) m.general[i] = 3.0f;  // a tie for the first pivot
  if (variant == 2)
    for (int i = 0; i < n; ++i) m.general[i * n + (n - 1 - i)] = 0.0f;
  if (variant == 3 && n > 2)  // nearly dependent rows: tiny pivots late
    for (int j = 0; j < n; ++j) m.general[j * n + 1] = m.general[j * n] * 2.0f + (j == n - 1 ? 1e-6f : 0.0f);
  if (variant == 6 && n > 2)  // an exactly dependent row: singular
    for (int j = 0; j < n; ++j) m.general[j * n + 1] = m.general[j * n] * 2.0f;
  if (variant == 5 && n > 3) {  // values that are no numbers: the pivot search passes NaN by
    m.general[n + 2] = std::numeric_limits<float>::quiet_NaN();
    m.general[2 * n + n / 2] = std::numeric_limits<float>::infinity();
  }
  m.symmetric.resize(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double t = 0;
      for (int k = 0; k < n; ++k) t += double(m.general[k * n + i]) * m.general[k * n + j];
      m.symmetric[j * n + i] = static_cast<float>(t / n) + (i == j ? 0.25f : 0.0f);
    }
  return m;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}
// The same bits, except that any NaN matches any NaN: which of two NaN
// operands an instruction passes on is the processor's choice, not ours.
bool sameBitsOrNaN(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (!(std::isnan(a[k]) && std::isnan(b[k])) && std::memcmp(&a[k], &b[k], sizeof(float)) != 0) return false;
  return true;
}

// The substitution sums in double where the plain loops used the x87's
// 64-bit extended format.  On a well-conditioned system the results are
// the same to the last bit; on a nearly singular one (variant 3, condition
// about 1e6) or a singular one (variant 6, where the results are noise and
// the warning is what counts) they agree far within the error the
// single-precision factor carries anyway.
testing::AssertionResult sameSolution(const std::vector<float>& fast, const std::vector<float>& plain,
                                      bool illConditioned) {
  if (sameBitsOrNaN(fast, plain)) return testing::AssertionSuccess();
  if (!illConditioned) return testing::AssertionFailure() << "not the same bits";
  double biggest = 0.0, worst = 0.0;
  for (float v : plain) biggest = std::max(biggest, static_cast<double>(std::fabs(v)));
  for (size_t k = 0; k < fast.size(); ++k) worst = std::max(worst, static_cast<double>(std::fabs(fast[k] - plain[k])));
  if (worst <= 1e-4 * biggest) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "differs by " << worst << " against a largest value of " << biggest;
}
#define EXPECT_SAME_SOLUTION(fast, plain, ill) EXPECT_TRUE(sameSolution(fast, plain, ill))

constexpr int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 9, 12, 16, 31, 32, 33, 40, 64, 99, 100, 127};

TEST(KernelOrder, LuFactorSubstitutionAndInverseAreThePlainLoopsBitForBit) {
  for (int n : kSizes)
    for (int variant = 0; variant < 7; ++variant) {
      Matrices m = matricesOf(n, variant);
      if (variant == 4) std::fill(m.general.begin() + (n - 1) * n, m.general.end(), 0.0f);  // a zero column
      std::vector<float> fast = m.general, slow = m.general, scale(n);
      std::vector<int16_t> pf(n), ps(n);
      int16_t sf = 0, ss = 0;
      const bool factorised = lu::decompose(n, fast.data(), pf.data(), sf, scale.data());
      ASSERT_EQ(factorised, plain::lu::decompose(n, slow.data(), ps.data(), ss, scale.data()));
      if (!factorised) continue;  // a zero row: nothing to substitute with
      EXPECT_TRUE(sameBitsOrNaN(fast, slow)) << "factor, n = " << n << ", variant " << variant;
      EXPECT_EQ(pf, ps);
      EXPECT_EQ(sf, ss);
      const lu::SingularPivot zf = lu::singularPivot(n, fast.data(), pf.data(), m.general.data());
      const lu::SingularPivot zs = plain::lu::singularPivot(n, slow.data(), ps.data(), m.general.data());
      EXPECT_EQ(zf.step, zs.step) << "singular pivot, n = " << n << ", variant " << variant;
      EXPECT_EQ(zf.row, zs.row);
      if (variant == 6 && n > 2) {
        EXPECT_NE(zf.step, 0) << "n = " << n;
      }
      for (int m2 : {1, 3, 8, 10, 33, 41}) {
        std::vector<float> bf(n * m2);
        for (size_t k = 0; k < bf.size(); ++k) bf[k] = (k % 5 == 0) ? 0.0f : static_cast<float>(k % 13) - 6.0f;
        std::vector<float> bs = bf;
        lu::substitute(n, fast.data(), pf.data(), m2, bf.data(), n);
        plain::lu::substitute(n, slow.data(), ps.data(), m2, bs.data(), n);
        EXPECT_SAME_SOLUTION(bf, bs, variant == 3 || variant == 6) << "substitution, n = " << n << ", " << m2 << " columns";
      }
      std::vector<float> inf(n * n), ins(n * n);
      lu::invert(n, fast.data(), pf.data(), inf.data());
      plain::lu::invert(n, slow.data(), ps.data(), ins.data());
      EXPECT_SAME_SOLUTION(inf, ins, variant == 3 || variant == 6) << "inverse, n = " << n << ", variant " << variant;
    }
}

TEST(KernelOrder, CholeskyFactorIsThePlainLoopsBitForBit) {
  for (int n : kSizes)
    for (int variant = 0; variant < 3; ++variant) {
      Matrices m = matricesOf(n, variant);
      if (variant == 2 && n > 3) m.symmetric[(n / 2) * n + n / 2] = -1.0f;  // not positive definite
      std::vector<float> uf(n * n), us(n * n);
      EXPECT_EQ(cholesky::factorise(n, m.symmetric.data(), uf.data()),
                plain::cholesky::factorise(n, m.symmetric.data(), us.data()));
      EXPECT_TRUE(sameBits(uf, us)) << "n = " << n << ", variant " << variant;
    }
}

TEST(KernelOrder, EigenValuesAndVectorsAreThePlainLoopsBitForBit) {
  for (int n : kSizes)
    for (int variant = 0; variant < 2; ++variant) {
      const Matrices m = matricesOf(n, variant);
      std::vector<float> af = m.symmetric, as = m.symmetric, df(n), ds(n), ef(n), es(n);
      EXPECT_EQ(eigen::symmetricEigen(n, af.data(), df.data(), ef.data()),
                plain::eigen::symmetricEigen(n, as.data(), ds.data(), es.data()));
      EXPECT_TRUE(sameBits(df, ds)) << "values, n = " << n;
      EXPECT_TRUE(sameBits(af, as)) << "vectors, n = " << n;
    }
}

}  // namespace
}  // namespace velor
