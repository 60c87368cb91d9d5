// Symmetric LDL' factorisation without pivoting, and the solution that uses
// it.  Pure functions over square column-major float arrays.
#pragma once

namespace velor::ldlt {

// Factorises the symmetric n x n matrix a in place from its lower triangle:
// afterwards the strict lower triangle holds the unit lower factor L and the
// diagonal holds D.  The upper triangle is not touched.  Returns false on a
// zero pivot (a is then partly overwritten).
bool factorise(int n, float* a);

// Solves L*D*L'*x = b for m columns of b (stride ldb) in place.
void solve(int n, const float* a, int m, float* b, int ldb);

}  // namespace velor::ldlt
