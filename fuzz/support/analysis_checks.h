// The numeric invariants of the analysis, matrix and statement targets.
#pragma once

#include "core/session.h"

namespace velor::fuzz {

// After a femsolve that reported success with the free-equation stiffness
// (NF x NF) by LU, LDLT or least squares: for every load case the residual
// of the free equations, K·U − F, is small against |K|·|U| + |F|.  (A
// Cholesky solution is given the factor, not K, and is left out.)
void requireSolutionBalances(Session& s, int result);

// After solve (by LU or LDLT), invert, factor and eigen that reported
// success without a warning (a singular matrix, an old factorisation, a
// taller right-hand side are warned about): their results satisfy what
// they promise within single-precision bounds (support/invariants.h).
// warningsSoFar carries the warning count from one command to the next.
void requireSolverResults(Session& s, int result, int& warningsSoFar);

}  // namespace velor::fuzz
