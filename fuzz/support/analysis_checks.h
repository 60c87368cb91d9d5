// The numeric invariant of the analysis target.
#pragma once

#include "core/session.h"

namespace velor::fuzz {

// After a femsolve that reported success with the free-equation stiffness
// (NF x NF) by LU, LDLT or least squares: for every load case the residual
// of the free equations, K·U − F, is small against |K|·|U| + |F|.  (A
// Cholesky solution is given the factor, not K, and is left out.)
void requireSolutionBalances(Session& s, int result);

}  // namespace velor::fuzz
