/*
 * Factorises a symmetric matrix row by row as L*D*L' and solves with the factors by forward
 * substitution, division by D and back substitution. solve relies on factorise having returned
 * true, since it divides by the pivots unchecked. Sums run in double and are rounded to float when
 * stored.
 */
#include "solvers/ldlt.h"

namespace velor::ldlt {

namespace {
inline float& at(float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
inline float at(const float* a, int n, int i, int j) { return a[(j - 1) * n + (i - 1)]; }
}  // namespace

bool factorise(int n, float* a) {
  if (n < 1 || at(a, n, 1, 1) == 0.0f) return false;
  for (int i = 2; i <= n; ++i) {
    // Row i first becomes L*D (the running off-diagonal terms) ...
    for (int j = 2; j < i; ++j) {
      double sum = at(a, n, i, j);
      // Row j already holds L while row i still holds L*D, so the product needs no separate factor
      // D.
      for (int k = 1; k < j; ++k) sum -= double(at(a, n, j, k)) * at(a, n, i, k);
      at(a, n, i, j) = static_cast<float>(sum);
    }
    // ... then is divided by D, which also gives the new pivot.
    double d = at(a, n, i, i);
    for (int k = 1; k < i; ++k) {
      float w = at(a, n, i, k);
      float l = w / at(a, n, k, k);
      // For (4,2;2,3): w = 2, l = 0.5, and the pivot becomes 3 - 2*0.5 = 2.
      d -= double(w) * l;
      at(a, n, i, k) = l;
    }
    at(a, n, i, i) = static_cast<float>(d);
    if (at(a, n, i, i) == 0.0f) return false;
  }
  return true;
}

void solve(int n, const float* a, int m, float* b0, int ldb) {
  for (int c = 0; c < m; ++c) {
    float* b = b0 + static_cast<long>(c) * ldb - 1;  // b[1..n]
    for (int i = 2; i <= n; ++i) {
      double sum = b[i];
      for (int k = 1; k < i; ++k) sum -= double(at(a, n, i, k)) * b[k];
      b[i] = static_cast<float>(sum);
    }
    for (int i = 1; i <= n; ++i) b[i] /= at(a, n, i, i);
    // L' is read from the lower triangle as a(k,i); row n needs no step because L has a unit
    // diagonal.
    for (int i = n - 1; i >= 1; --i) {
      double sum = b[i];
      for (int k = i + 1; k <= n; ++k) sum -= double(at(a, n, k, i)) * b[k];
      b[i] = static_cast<float>(sum);
    }
  }
}

}  // namespace velor::ldlt
