#include "solvers/lu_kernel.h"

#include <cmath>
#include <utility>

#include "core/control.h"

namespace velor::lu {

namespace {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
}  // namespace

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

bool pivotsValid(int n, const int16_t* pivot, int sign) {
  if (sign != 1 && sign != -1) return false;
  for (int j = 1; j <= n; ++j)
    if (pivot[j - 1] < j || pivot[j - 1] > n) return false;
  return true;
}

}  // namespace velor::lu
