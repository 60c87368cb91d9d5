// What the fuzz targets hold every run to, as pure verdicts (empty when the
// invariant holds, else why it does not), so that each can be shown to
// catch a fault planted on purpose.  Matrices are column-major, values as
// the library stores them (32-bit); every bound is a few rounding errors of
// single precision (eps = 2^-23) times the order and the sizes involved.
#pragma once

#include <string>
#include <vector>

namespace velor::fuzz {

// The exit status agrees with the print file: a warning line means a
// non-zero status, an error menu 1 (or 2, which ranks above it), a run that
// ended before its command file's end never 0.
std::string statusVerdict(int status, const std::string& printFile);

// A (n x n) X = B (n x m) solved, each residual component within the
// rounding of its row's terms, or of a hundredth of the largest row of its
// column where that is more: with S = G |X| + |B|,
// |A X - B|(i, c) <= 8 n eps max(S(i, c), 0.01 max_k S(k, c)), where
// G = max(|A|, |L| |U|) element-wise, L U the Crout factors of A (rows as
// A's): scaled pivoting may take multipliers above 1, and the rounding of
// the factors then answers for more than |A|.
// bRows and xRows are the leading dimensions of B and X (at least n).
std::string solveVerdict(int n, int m, const std::vector<float>& a, const std::vector<float>& x, int xRows,
                         const std::vector<float>& b, int bRows);

// AI the inverse of A (n x n): the same bound with S = G |AI| + I.
std::string inverseVerdict(int n, const std::vector<float>& a, const std::vector<float>& ai);

// U (n x n, upper) the Cholesky factor of the symmetric matrix whose upper
// triangle A holds: |U'U - A| <= 8 n eps |U'| |U| element-wise, and U has
// nothing below its diagonal.
std::string factorVerdict(int n, const std::vector<float>& a, const std::vector<float>& u);

// V (n x n) and the first r eigenvalues L of the symmetric matrix whose
// lower triangle A holds: |A v - l v| <= 8 n eps ||A|| for each of the r
// pairs, |V'V - I| <= 8 n eps, and L descending.
std::string eigenVerdict(int n, int r, const std::vector<float>& a, const std::vector<float>& v,
                         const std::vector<float>& l);

}  // namespace velor::fuzz
