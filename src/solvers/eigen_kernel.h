// Eigenvalues and eigenvectors of a real symmetric matrix: Householder
// reduction to tridiagonal form with the transformations accumulated, the QL
// algorithm with implicit shifts, and a descending sort.  Values are stored
// in single precision; each expression is evaluated in extended precision.
#pragma once

namespace velor::eigen {

constexpr int kMaxIterations = 33;  // per eigenvalue

// a: n x n column-major; only its lower triangle and diagonal are read.  On
// return a holds the unit eigenvectors as columns, d the eigenvalues in
// descending order (among equal values the later one is taken first), e is
// scratch.  d and e have n values each.  Returns the number of eigenvalues
// that were not isolated within kMaxIterations (they keep their last
// approximation).
int symmetricEigen(int n, float* a, float* d, float* e);

// The three steps, exposed for the tests.
void tridiagonalise(int n, float* a, float* d, float* e);
int ql(int n, float* d, float* e, float* z);
void sortDescending(int n, float* d, float* z);

}  // namespace velor::eigen
