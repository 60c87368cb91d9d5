#include "support/invariants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "solvers/lu_kernel.h"

namespace velor::fuzz {

namespace {

constexpr double kEps = std::numeric_limits<float>::epsilon();

double at(const std::vector<float>& v, int ld, int i, int j) { return v[static_cast<size_t>(j) * ld + i]; }

bool finite(const std::vector<float>& v) {
  return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
}

std::string say(const char* layout, double a, double b, int i, int j) {
  char text[200];
  std::snprintf(text, sizeof text, layout, a, b, i, j);
  return text;
}

bool hasLine(const std::string& text, const std::string& start) {
  for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1))
    if (at == 0 || text[at - 1] == '\n') return true;
  return false;
}

}  // namespace

std::string statusVerdict(int status, const std::string& printFile) {
  if (hasLine(printFile, " WARNING: ") && status == 0) return "a warning line in the print file, exit status 0";
  // The error menu's own lines (a file name on the start-up lines may
  // hold the same words).
  const bool menu = hasLine(printFile, "  No VELOR.HLP file. Error_Code =") ||
                    hasLine(printFile, "     ----------------------------- << Error Messages >>");
  if (menu && status != 1 && status != 2) return "an error menu in the print file, exit status " + std::to_string(status);
  if (hasLine(printFile, " the run stopped at line ") && status == 0) return "a run that ended early, exit status 0";
  return "";
}

// A residual is judged against the terms of its own row, but never against
// less than a hundredth of the largest row of its column: LU with partial
// pivoting keeps each residual small against the rows it was eliminated
// with, so a row of tiny coefficients beside large ones carries some of
// their rounding.  An error of one part in a thousand in a value still
// shows in the rows it enters.
constexpr double kRowFloor = 0.01;

// The sizes of the terms the factorisation of A rounds: (|L| |U|)(r, k)
// of its Crout factors, row r of the permuted matrix given back to the row
// of A it came from.  Pivoting on rows scaled by their largest value takes
// multipliers above 1 (a row whose pivot is the smaller one), and then
// these exceed |A|: a residual of A·Y is bounded by them, not by |A| |Y|.
// Empty when A cannot be factorised (a row of zeros).
std::vector<double> factorTerms(int n, const std::vector<float>& a) {
  std::vector<float> f = a;
  std::vector<int16_t> pivot(n);
  std::vector<float> scale(n);
  int16_t sign = 1;
  if (!lu::decompose(n, f.data(), pivot.data(), sign, scale.data())) return {};
  std::vector<int> rowOf(n);
  for (int i = 0; i < n; ++i) rowOf[i] = i;
  for (int j = 0; j < n; ++j) std::swap(rowOf[j], rowOf[pivot[j] - 1]);
  std::vector<double> terms(static_cast<size_t>(n) * n, 0.0);
  for (int r = 0; r < n; ++r)
    for (int k = 0; k < n; ++k) {
      double sum = 0.0;
      for (int p = 0; p <= std::min(r, k); ++p) {
        const double l = p == r ? 1.0 : std::fabs(at(f, n, r, p));
        sum += l * std::fabs(at(f, n, p, k));
      }
      terms[static_cast<size_t>(k) * n + rowOf[r]] = sum;
    }
  return terms;
}

// One column of a product P = A·Y less the expected column E:
// term(i, k) = A(i,k)·Y(k), size(i, k) the magnitude that term's rounding
// answers for (at least |term|), expected(i) = E(i).  Returns the first
// row whose residual exceeds its allowance (with it and the allowance), or -1.
struct ColumnCheck {
  int row = -1;
  double residual = 0.0, allowed = 0.0;
};
template <class Term, class Size, class Expected>
ColumnCheck checkColumn(int n, Term term, Size size, Expected expected) {
  const double bound = 8.0 * n * kEps;
  std::vector<double> r(n), rows(n);
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    r[i] = -expected(i);
    rows[i] = std::fabs(expected(i));
    for (int k = 0; k < n; ++k) {
      r[i] += term(i, k);
      rows[i] += size(i, k);
    }
    largest = std::max(largest, rows[i]);
  }
  for (int i = 0; i < n; ++i) {
    const double allowed = bound * std::max(rows[i], kRowFloor * largest) + 1e-37;
    if (std::fabs(r[i]) > allowed) return {i, std::fabs(r[i]), allowed};
  }
  return {};
}

// The size of term A(i,k)·y: the larger of |A(i,k) y| and the factors' term.
double termSize(const std::vector<double>& terms, int n, float aik, double y, int i, int k) {
  const double plain = std::fabs(aik * y);
  return terms.empty() ? plain : std::max(plain, terms[static_cast<size_t>(k) * n + i] * std::fabs(y));
}

std::string solveVerdict(int n, int m, const std::vector<float>& a, const std::vector<float>& x, int xRows,
                         const std::vector<float>& b, int bRows) {
  if (!finite(a) || !finite(x) || !finite(b)) return "";  // overflow is told by its own warning
  const std::vector<double> terms = factorTerms(n, a);
  for (int c = 0; c < m; ++c) {
    const ColumnCheck bad = checkColumn(
        n, [&](int i, int k) { return at(a, n, i, k) * at(x, xRows, k, c); },
        [&](int i, int k) { return termSize(terms, n, a[static_cast<size_t>(k) * n + i], at(x, xRows, k, c), i, k); },
        [&](int i) { return at(b, bRows, i, c); });
    if (bad.row >= 0)
      return say("solve: residual %.3g against %.3g in row %d of column %d", bad.residual, bad.allowed, bad.row + 1,
                 c + 1);
  }
  return "";
}

std::string inverseVerdict(int n, const std::vector<float>& a, const std::vector<float>& ai) {
  if (!finite(a) || !finite(ai)) return "";
  const std::vector<double> terms = factorTerms(n, a);
  for (int j = 0; j < n; ++j) {
    const ColumnCheck bad = checkColumn(
        n, [&](int i, int k) { return at(a, n, i, k) * at(ai, n, k, j); },
        [&](int i, int k) { return termSize(terms, n, a[static_cast<size_t>(k) * n + i], at(ai, n, k, j), i, k); },
        [&](int i) { return i == j ? 1.0 : 0.0; });
    if (bad.row >= 0)
      return say("invert: A*AI - I is %.3g against %.3g at (%d,%d)", bad.residual, bad.allowed, bad.row + 1, j + 1);
  }
  return "";
}

std::string factorVerdict(int n, const std::vector<float>& a, const std::vector<float>& u) {
  if (!finite(a) || !finite(u)) return "";
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i)
      if (at(u, n, i, j) != 0.0)
        return "factor: U(" + std::to_string(i + 1) + "," + std::to_string(j + 1) + ") below the diagonal is not zero";
  const double bound = 8.0 * n * kEps;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) {
      double r = -at(a, n, i, j), size = 0.0;
      for (int k = 0; k <= i; ++k) {
        const double t = at(u, n, k, i) * at(u, n, k, j);
        r += t;
        size += std::fabs(t);
      }
      if (std::fabs(r) > bound * size + 1e-37)
        return say("factor: U'U - A is %.3g against %.3g at (%d,%d)", std::fabs(r), bound * size, i + 1, j + 1);
    }
  return "";
}

std::string eigenVerdict(int n, int r, const std::vector<float>& a, const std::vector<float>& v,
                         const std::vector<float>& l) {
  if (!finite(a) || !finite(v) || !finite(l)) return "";
  // The symmetric matrix of A's lower triangle, and its norm.
  auto sym = [&](int i, int j) { return i >= j ? at(a, n, i, j) : at(a, n, j, i); };
  double norm = 0.0;
  for (int i = 0; i < n; ++i) {
    double row = 0.0;
    for (int j = 0; j < n; ++j) row += std::fabs(sym(i, j));
    norm = std::max(norm, row);
  }
  const double bound = 8.0 * n * kEps;
  for (int k = 0; k < r; ++k) {
    if (k > 0 && l[k] > l[k - 1]) return "eigen: L(" + std::to_string(k + 1) + ") above L(" + std::to_string(k) + ")";
    for (int i = 0; i < n; ++i) {
      double res = -double(l[k]) * at(v, n, i, k);
      for (int j = 0; j < n; ++j) res += sym(i, j) * at(v, n, j, k);
      if (std::fabs(res) > bound * norm + 1e-37)
        return say("eigen: A*v - l*v is %.3g against %.3g in row %d of pair %d", std::fabs(res), bound * norm, i + 1,
                   k + 1);
    }
  }
  for (int p = 0; p < n; ++p)
    for (int q = 0; q <= p; ++q) {
      double d = p == q ? -1.0 : 0.0;
      for (int i = 0; i < n; ++i) d += at(v, n, i, p) * at(v, n, i, q);
      if (std::fabs(d) > bound)
        return say("eigen: V'V - I is %.3g against %.3g at (%d,%d)", std::fabs(d), bound, p + 1, q + 1);
    }
  return "";
}

}  // namespace velor::fuzz
