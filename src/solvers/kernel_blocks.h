// The inner update the LU and Cholesky factors share: four finished vectors
// taken from four running sums in one pass, so that each value loaded serves
// four sums and each sum is loaded and stored once for four terms.
#pragma once

namespace velor::kernels {

// For c = 0..3 and i in [from, to):
//   y[c][i] = (((y[c][i] - x[0][i]*f[c][0]) - x[1][i]*f[c][1])
//                        - x[2][i]*f[c][2]) - x[3][i]*f[c][3]
// in double, the terms in that order: the result is the one four single
// updates in turn give, to the last bit.  No y may overlap an x or another y.
void subtractFour(int from, int to, const float* const x[4], const double f[4][4], double* const y[4]);

}  // namespace velor::kernels
