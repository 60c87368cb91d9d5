/*
 * Subtracts four scaled float vectors from four double sums in a single loop over the index range,
 * with pointers and factors first copied into locals.
 */
#include "solvers/kernel_blocks.h"

#include "solvers/kernel_clones.h"

namespace velor::kernels {

VELOR_KERNEL_CLONES
void subtractFour(int from, int to, const float* const x[4], const double f[4][4], double* const y[4]) {
  // Restrict promises no overlap, so the loop can be vectorised; overlapping arrays would make the
  // result undefined.
  const float* __restrict x0 = x[0];
  const float* __restrict x1 = x[1];
  const float* __restrict x2 = x[2];
  const float* __restrict x3 = x[3];
  double* __restrict y0 = y[0];
  double* __restrict y1 = y[1];
  double* __restrict y2 = y[2];
  double* __restrict y3 = y[3];
  // Stores through y could alias f, also double; local copies need no reloading.
  const double f00 = f[0][0], f01 = f[0][1], f02 = f[0][2], f03 = f[0][3];
  const double f10 = f[1][0], f11 = f[1][1], f12 = f[1][2], f13 = f[1][3];
  const double f20 = f[2][0], f21 = f[2][1], f22 = f[2][2], f23 = f[2][3];
  const double f30 = f[3][0], f31 = f[3][1], f32 = f[3][2], f33 = f[3][3];
  for (int i = from; i < to; ++i) {
    const double a = x0[i], b = x1[i], c = x2[i], d = x3[i];
    // Subtracting one product at a time fixes the rounding; summing the products first could
    // change the last bits.
    y0[i] = (((y0[i] - a * f00) - b * f01) - c * f02) - d * f03;
    y1[i] = (((y1[i] - a * f10) - b * f11) - c * f12) - d * f13;
    y2[i] = (((y2[i] - a * f20) - b * f21) - c * f22) - d * f23;
    y3[i] = (((y3[i] - a * f30) - b * f31) - c * f32) - d * f33;
  }
}

}  // namespace velor::kernels
