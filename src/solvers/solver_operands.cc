#include "solvers/solver_operands.h"

#include <algorithm>

#include "core/session.h"

namespace velor::solvers {

bool copyMatrix(Session& s, int i, int k, OperandCopy& out, bool values) {
  Library& lib = s.lib;
  if (i < 1 || i > lib.matCount) return false;
  // This path loads nothing, so no slot changes and out.values ends up empty.
  if (!values) {
    const MatEntry& e = lib.dir[i];
    out = OperandCopy{i, e.rows, e.cols, e.attr, e.name.str(), {}};
    return true;
  }
  int held = 0;
  for (int t = 1; t <= 4 && held == 0; ++t)
    if (lib.slot[t].mat == i) held = t;
  if (held == 0) {
    if (!holdInSlot(s, k, i)) return false;
    held = k;
  }
  // The entry is looked up through the slot's own matrix number, since a fetch reports the number
  // through a reference and it need not be the i passed in.
  const MatEntry& now = lib.dir[lib.slot[held].mat];
  out.mat = lib.slot[held].mat;
  out.rows = now.rows;
  out.cols = now.cols;
  out.attr = now.attr;
  out.name = now.name.str();
  const int n = std::min(now.recCount * kRecordValues, kWorkValues);
  out.values.assign(lib.work[held].begin(), lib.work[held].begin() + n);
  return true;
}

const float* heldValues(Session& s, int i, int k) {
  Library& lib = s.lib;
  if (i < 1 || i > lib.matCount) return nullptr;
  for (int t = 1; t <= 4; ++t)
    if (lib.slot[t].mat == i) return lib.work[t].data();
  if (!holdInSlot(s, k, i)) return nullptr;
  return lib.work[k].data();
}

bool copyOperand(Session& s, int k, OperandCopy& out, bool values) {
  // Both -1 (not named) and 0 (not found) end here.
  const int i = s.lib.found[k];
  if (i <= 0) return false;
  return copyMatrix(s, i, k, out, values);
}

bool holdInSlot(Session& s, int k, int i) {
  Library& lib = s.lib;
  if (i < 1 || i > lib.matCount) return false;
  if (lib.slot[k].mat == i) return true;
  // The fetch goes by the name in argName, so the number is first turned into its name.
  lib.argName[k] = lib.dir[i].name;
  int j = i;
  if (fetchOperand(s, k, j) != 1) return false;
  lib.found[k] = static_cast<int8_t>(j);
  return true;
}

int createInSlot(Session& s, int k, const std::string& name, int rows, int cols, int mode) {
  Library& lib = s.lib;
  lib.argName[k] = MatName(name);
  lib.newRows = rows;
  lib.newCols = cols;
  return createMatrix(s, mode, k);
}

int writeSlot(Session& s, int k, const float* values, int count) {
  Library& lib = s.lib;
  count = std::min(count, kWorkValues);
  std::copy_n(values, count, lib.work[k].begin());
  return storeOperand(s, k);
}

}  // namespace velor::solvers
