#include "support/analysis_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "matrix/library.h"
#include "solvers/solver_operands.h"
#include "support/invariants.h"
#include "support/whole_run.h"

namespace velor::fuzz {

namespace {

// The stored values of matrix i, column by column (empty when unreadable).
std::vector<float> storedValues(Session& s, int i) {
  const MatEntry& e = s.lib.dir[i];
  std::vector<float> v(static_cast<size_t>(e.recCount) * kRecordValues);
  if (e.recCount > 0 && !s.lib.file.readRecords(e.firstRec, e.recCount, v.data())) return {};
  v.resize(static_cast<size_t>(e.rows) * e.cols);
  return v;
}

}  // namespace

void requireSolutionBalances(Session& s, int result) {
  if (s.ctl.cmdNumber != cmd::kFemsolve || result == 1) return;
  const char method = optionChar(s.ctl);
  if (method != 0 && method != 'M' && method != 'H') return;
  Library& lib = s.lib;
  std::string loads = lib.argName[3].str();
  if (s.fe.nonZeroPrescribed) loads += static_cast<char>(220);
  const int ka = findMatrixNamed(lib, lib.argName[1].str());
  const int ku = findMatrixNamed(lib, lib.argName[2].str());
  const int kf = findMatrixNamed(lib, loads);
  if (ka == 0 || ku == 0 || kf == 0) return;
  const int n = lib.dir[ka].rows;
  if (n != lib.dir[ka].cols || n != s.fe.nfem() || n < 1) return;
  const int uRows = lib.dir[ku].rows, fRows = lib.dir[kf].rows, m = lib.dir[ku].cols;
  if (uRows < n || fRows < n || lib.dir[kf].cols != m) return;
  const std::vector<float> a = storedValues(s, ka), u = storedValues(s, ku), f = storedValues(s, kf);
  require(!a.empty() && !u.empty() && !f.empty(), "femsolve: stored operands unreadable");
  double aNorm = 0;
  for (int i = 0; i < n; ++i) {
    double row = 0;
    for (int j = 0; j < n; ++j) row += std::fabs(a[static_cast<size_t>(j) * n + i]);
    aNorm = std::max(aNorm, row);
  }
  // Each residual component within the rounding of the terms it sums: an
  // error of 1e-3 in one displacement does not pass.
  const std::string why = solveVerdict(n, m, a, u, uRows, f, fRows);
  require(why.empty(), "femsolve: " + why);
}

void requireSolverResults(Session& s, int result, int& warningsSoFar) {
  const bool warned = s.ctl.warnings > warningsSoFar;
  warningsSoFar = s.ctl.warnings;
  if (result == 1 || warned || errorQueued(s)) return;
  Library& lib = s.lib;
  const int command = s.ctl.cmdNumber;
  // The operand as the line named it: a driver that used a stored
  // factorisation made the companion (name + marker) its first operand.
  auto nameOf = [&lib](int k) {
    std::string name = lib.argName[k].str();
    if (!name.empty() && name.back() == static_cast<char>(220)) name.pop_back();
    return name;
  };
  // A name that two matrices share (rename does not refuse one in use) is
  // no check: the lookup finds the older matrix, and a result made anew
  // with its size is the newer one.
  auto named = [&](int k) {
    if (lib.found[k] == -1) return 0;
    const std::string name = nameOf(k);
    const int i = findMatrixNamed(lib, name);
    for (int j = i + 1; i > 0 && j <= lib.matCount; ++j)
      if (lib.dir[j].name.str() == name) return 0;
    return i;
  };
  auto sameName = [&](int j, int k) { return nameOf(j) == nameOf(k); };
  if (command == cmd::kSolve) {
    const char method = optionChar(s.ctl);
    if (method != 0 && method != 'M') return;  // a factor, least squares or nothing computed
    const int ka = named(1), kx = named(2), kb = named(3);
    if (ka == 0 || kx == 0 || kb == 0 || sameName(2, 3) || sameName(1, 2)) return;
    const int n = lib.dir[ka].rows, m = lib.dir[kb].cols;
    if (n < 1 || lib.dir[ka].cols != n || lib.dir[kb].rows < n || lib.dir[kx].rows < n || lib.dir[kx].cols != m) return;
    const std::vector<float> a = storedValues(s, ka);
    // LDLT is the method of symmetric matrices: of another it solves the
    // symmetric matrix its lower triangle makes.
    if (method == 'M')
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
          if (a[static_cast<size_t>(j) * n + i] != a[static_cast<size_t>(i) * n + j]) return;
    const std::string why =
        solveVerdict(n, m, a, storedValues(s, kx), lib.dir[kx].rows, storedValues(s, kb), lib.dir[kb].rows);
    require(why.empty(), why);
  } else if (command == cmd::kInvert) {
    const int ka = named(1), ki = named(2);
    if (ka == 0 || ki == 0 || sameName(1, 2)) return;  // without B, A is its inverse now
    const int n = lib.dir[ka].rows;
    if (n < 1 || lib.dir[ka].cols != n || lib.dir[ki].rows != n || lib.dir[ki].cols != n) return;
    const std::string why = inverseVerdict(n, storedValues(s, ka), storedValues(s, ki));
    require(why.empty(), why);
  } else if (command == cmd::kFactor) {
    const int ka = named(1), ku = named(2);
    if (ka == 0 || ku == 0 || sameName(1, 2)) return;
    const int n = lib.dir[ka].rows;
    if (n < 1 || lib.dir[ka].cols != n || lib.dir[ku].rows != n || lib.dir[ku].cols != n) return;
    const std::string why = factorVerdict(n, storedValues(s, ka), storedValues(s, ku));
    require(why.empty(), why);
  } else if (command == cmd::kEigen) {
    const int ka = named(1), kv = named(2), kl = named(3);
    if (ka == 0 || kv == 0 || kl == 0) return;
    const int n = lib.dir[ka].rows;
    if (n < 1 || lib.dir[ka].cols != n || lib.dir[kv].rows != n || lib.dir[kv].cols != n) return;
    const int r = std::min<int>(lib.dir[kl].rows, n);
    const std::string why = eigenVerdict(n, r, storedValues(s, ka), storedValues(s, kv), storedValues(s, kl));
    require(why.empty(), why);
  }
}

}  // namespace velor::fuzz
