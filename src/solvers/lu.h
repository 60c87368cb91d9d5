// The LU driver behind decomposit, invert, determinan, solve and femsolve
// without a method, and the inverse operator of assignment statements.
#pragma once

#include <string>

namespace velor {

struct Session;

// Entries of the solution that are not the solver's to decide (the
// constrained equations of a finite-element model): after the solution,
// X(r, c) = values[(c-1)*ld + (r-1)] for rows first..last of columns 1..cols.
struct KeptEntries {
  const float* values = nullptr;
  int ld = 0;
  int cols = 1;
  int first = 1, last = 0;
};

// LU variants: what the driver does after factorising (or finding the stored
// factorisation of) operand 1.
namespace lu_variant {
constexpr int kDecompose = 1, kInvert = 2, kSolve = 3, kDeterminant = 4, kFemSolve = 7;
constexpr int kInvertUnstored = 9;   // factorise without storing the companion, then invert
constexpr int kDeterminantSign = 10; // the sign of the determinant only (determinan/S)
}  // namespace lu_variant

// Runs the driver with the given variant on the loaded operands (A in 1; the
// inverse in 2; or X in 2 and the right-hand sides B in 3).  kept applies to
// the solution variants.  0 done, 1 stopped with errors queued.
int luDriver(Session& s, int variant, const KeptEntries* kept = nullptr);

// Warns that rows used+1 .. rows of the right-hand side b take no part in
// a solution with a matrix of `used` rows.
void warnRowsUnused(Session& s, const std::string& b, int rows, int used);

// Restores the kept entries into an x of xRows x xCols.
void restoreKept(const KeptEntries* kept, float* x, int xRows, int xCols);

}  // namespace velor
