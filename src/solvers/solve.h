// The solution driver shared by solve and femsolve: A*X = B with the operands
// in slots 1 (A), 2 (X) and 3 (B), by the method letter after "/" or, with no
// method, by the stored LU factorisation.
#pragma once

#include "solvers/lu.h"

namespace velor {

struct Session;

// Solves with the method of the command word.  femsolve makes its model
// checks first, saves the prescribed values of U, puts the corrected load
// vector in slot 3 when there is one, sets cmdVariant to 7, and passes the
// constrained rows in kept; those rows of X are restored after any method.
// 0 done, 1 stopped with errors queued.
int solveDriver(Session& s, const KeptEntries* kept = nullptr);

}  // namespace velor
