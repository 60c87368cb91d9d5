// Linear least squares by Householder forward triangulation with column
// interchanges: pseudo-rank determination and the minimum-length solution
// of a rank-deficient problem.  Pure functions over column-major double
// arrays: a(i,j) is a[(j-1)*lda + (i-1)].
#pragma once

namespace velor::householder {

// Relative tolerance of the pseudo-rank: diagonal elements of the triangular
// factor not above this fraction of the first one count as zero.
constexpr double kRankTolerance = 1.0e-8;

// One Householder transformation in construct-and-apply form.  The vector u
// has its pivot element at index pivot and the elements first..last (1-based,
// stride uStride); up holds the scalar that completes the vector.
//   construct: computes the transformation that zeroes u(first..last) into
//              u(pivot), leaving the new u(pivot) and up;
//   apply:     applies a constructed transformation to nv vectors of c, each
//              with its elements at stride cElem and vector starts nv apart
//              by cVec.
void construct(int pivot, int first, int last, double* u, int uStride, double& up);
void apply(int pivot, int first, int last, const double* u, int uStride, double up, double* c,
           int cElem, int cVec, int nv);

// Solves A*X = B in the least-squares sense for m right-hand sides.
// a: rows x cols with leading dimension lda (>= rows), overwritten.
// b: leading dimension ldb >= max(rows, cols); on entry rows 1..rows of each
// column hold a right-hand side, on return rows 1..cols hold the solution of
// minimum length among the least-squares solutions.  Returns the pseudo-rank.
int leastSquares(int rows, int cols, double* a, int lda, int m, double* b, int ldb);

}  // namespace velor::householder
