// Cholesky factorisation A = U'U (upper factor) and the solution with such a
// factor.  Pure functions over square column-major float arrays.
#pragma once

#include <vector>

namespace velor::cholesky {

// Computes the upper factor u of the symmetric n x n matrix a, reading only
// its diagonal and upper triangle; u is set to zero first, so its strict
// lower triangle is zero.  Returns the rows whose pivot was not positive
// (empty when a is positive definite).  When row 1 fails nothing further is
// computed.
std::vector<int> factorise(int n, const float* a, float* u);

// Solves U'U x = b for m columns of b (stride ldb) in place.  u holds the
// upper factor; its strict lower triangle is overwritten by the mirror of
// the upper one.
void solve(int n, float* u, int m, float* b, int ldb);

}  // namespace velor::cholesky
