// The solution driver shared by solve and femsolve: A*X = B with the operands
// in slots 1 (A), 2 (X) and 3 (B), by the method letter after "/" or, with no
// method, by the stored LU factorisation.
#pragma once

#include "solvers/lu.h"

namespace velor {

struct Session;

// What one solution is asked for: the method letter after "/" of the
// command word (0: by the stored LU factorisation), whether it is
// femsolve's (its displacement vector may be taller than the equations, and
// its warnings name it), and the constrained rows that are not the solver's
// to decide.
struct SolveRequest {
  char method = 0;
  bool femsolve = false;
  const KeptEntries* kept = nullptr;
};

// Solves as asked.  femsolve makes its model checks first, saves the
// prescribed values of U, puts the corrected load vector in slot 3 when
// there is one, and passes the constrained rows in kept; those rows of X are
// restored after any method.  0 done, 1 stopped with errors queued.
int solveDriver(Session& s, const SolveRequest& request);

}  // namespace velor
