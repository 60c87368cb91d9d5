#include "support/analysis_checks.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "matrix/library.h"
#include "solvers/solver_operands.h"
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
  for (int c = 0; c < m; ++c) {
    double uNorm = 0, fNorm = 0, worst = 0;
    for (int i = 0; i < n; ++i) {
      uNorm = std::max(uNorm, std::fabs(double(u[static_cast<size_t>(c) * uRows + i])));
      fNorm = std::max(fNorm, std::fabs(double(f[static_cast<size_t>(c) * fRows + i])));
    }
    for (int i = 0; i < n; ++i) {
      double r = -double(f[static_cast<size_t>(c) * fRows + i]);
      for (int j = 0; j < n; ++j)
        r += double(a[static_cast<size_t>(j) * n + i]) * double(u[static_cast<size_t>(c) * uRows + j]);
      worst = std::max(worst, std::fabs(r));
    }
    const double scale = aNorm * uNorm + fNorm;
    if (!(worst <= 1e-3 * scale + 1e-30)) {
      char text[160];
      std::snprintf(text, sizeof text, "femsolve: residual %.3g of the free equations against %.3g (case %d, %d equations)",
                    worst, scale, c + 1, n);
      require(false, text);
    }
  }
}

}  // namespace velor::fuzz
