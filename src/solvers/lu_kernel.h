// LU factorisation by Crout's method with implicit partial pivoting, and the
// substitution and determinant that use it.  Pure functions over square
// column-major float arrays: a(i,j) is a[(j-1)*n + (i-1)], rows 1-based.
#pragma once

#include <cstdint>

namespace velor::lu {

// Factorises the n x n matrix a in place: L strictly below the diagonal (its
// unit diagonal not stored), U on and above it, of the row-permuted matrix.
// pivot[j-1] is the row exchanged with row j at step j; sign is the parity of
// the exchanges (+1 or -1).  scale is scratch for n values.  Returns false,
// with a unchanged, when a row of a is entirely zero.
bool decompose(int n, float* a, int16_t* pivot, int16_t& sign, float* scale);

// Solves for m right-hand-side columns of b (n values each, column stride ldb)
// in place, with a factorisation made by decompose.
void substitute(int n, const float* lu, const int16_t* pivot, int m, float* b, int ldb);

// The inverse: inv (n x n) becomes the identity, then is solved in place.
void invert(int n, const float* lu, const int16_t* pivot, float* inv);

// The determinant as mantissa * 10^exponent, |mantissa| between 1 and 20
// (exactly 0 only when the product is zero).
struct Determinant {
  float mantissa = 0.0f;
  int exponent = 0;
};
Determinant determinant(int n, int sign, const float* lu);

// Only the sign of the determinant: sign times the signs of the pivots.
int determinantSign(int n, int sign, const float* lu);

// A pivot that is zero to working precision: the elimination step and the
// row of the factorised matrix it came from (both 1-based).
struct SingularPivot {
  int step = 0;  // 0: every pivot is sound
  int row = 0;
};

// The first pivot of a factorisation made by decompose (of the n x n matrix
// a) that is zero to working precision: one that was exactly zero (and so
// replaced by the smallest normal float), or one no larger than a few
// rounding errors of the terms it was computed from.  Without a (a stored
// factorisation whose matrix is gone) only replaced zeros count.
SingularPivot singularPivot(int n, const float* lu, const int16_t* pivot, const float* a);

// True when the stored pivot list and sign can belong to an n x n
// factorisation (every entry j..n, sign +1 or -1).
bool pivotsValid(int n, const int16_t* pivot, int sign);

}  // namespace velor::lu
