// The mechanism of a singular stiffness: the motion that its LU factors say
// costs no energy, found from a zero or negligible pivot, so that a report
// can name the DOFs that move instead of the equation where elimination
// happened to end.
#pragma once

#include <vector>

namespace velor::mechanism {

// The null vector belonging to singular pivot j (1-based) of an n x n LU
// factorisation (U on and above the diagonal, column-major, as lu::decompose
// leaves it): x(j) = 1, x beyond j = 0, and back substitution through U for
// the equations before j; equations whose pivot is itself singular
// (singular[i-1]) are held at 0.  The columns of the factors are those of
// the matrix, so x is indexed by equation.
std::vector<double> nullVector(int n, const float* lu, int j, const std::vector<bool>& singular);

// The largest |(K x)_i| relative to the largest sum of |K_ic x_c| over a
// row: near 0 (rounding only) when x is a mechanism of the n x n
// column-major K, whatever the scale of its rows and of x.
double relativeResidual(int n, const float* k, const std::vector<double>& x);

// The equations (1-based) whose component of x is at least `share` of the
// largest, largest first (ties in equation order).
std::vector<int> movingEquations(const std::vector<double>& x, double share);

}  // namespace velor::mechanism
