// Test helpers for the matrix commands: values of a library matrix as the
// next command would see them, and the error codes the error menus listed.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/session.h"

namespace velor::testing {

// Values of the named matrix, column by column, as a fetch would load them
// (from the slot that holds it, else from the library file).  Empty when the
// matrix does not exist.
inline std::vector<float> matrixValues(Session& s, std::string_view name) {
  Library& lib = s.lib;
  const int i = findMatrixNamed(lib, name);
  if (i == 0) return {};
  const MatEntry& e = lib.dir[i];
  const int n = e.rows * e.cols;
  for (int k = 1; k <= 4; ++k)
    if (lib.slot[k].mat == i) return std::vector<float>(lib.work[k].begin(), lib.work[k].begin() + n);
  std::vector<float> buffer(static_cast<size_t>(e.recCount) * kRecordValues);
  lib.file.readRecords(e.firstRec, e.recCount, buffer.data());
  buffer.resize(n);
  return buffer;
}

// The same values, row by row: the order in which a test writes a matrix.
inline std::vector<float> rowWise(Session& s, std::string_view name) {
  const int i = findMatrixNamed(s.lib, name);
  if (i == 0) return {};
  const int rows = s.lib.dir[i].rows, cols = s.lib.dir[i].cols;
  std::vector<float> byCol = matrixValues(s, name), byRow;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) byRow.push_back(byCol[c * rows + r]);
  return byRow;
}

// Rows x columns of the named matrix; {0, 0} when it does not exist.
inline std::pair<int, int> matrixSize(Session& s, std::string_view name) {
  const int i = findMatrixNamed(s.lib, name);
  if (i == 0) return {0, 0};
  return {s.lib.dir[i].rows, s.lib.dir[i].cols};
}

// Every error code the error menus listed in the print file, in order.
inline std::vector<int> listedErrors(const std::string& printFile) {
  std::vector<int> codes;
  std::istringstream in(printFile);
  std::string line;
  bool continuing = false;
  while (std::getline(in, line)) {
    size_t at = line.find("Error_Code =");
    std::string rest;
    if (at != std::string::npos) {
      rest = line.substr(at + 12);
      continuing = true;
    } else if (continuing && line.size() > 33 && line.find_first_not_of(' ') >= 32 &&
               line.find_first_not_of(" 0123456789") == std::string::npos) {
      rest = line;
    } else {
      continuing = false;
      continue;
    }
    std::istringstream nums(rest);
    int v;
    while (nums >> v) codes.push_back(v);
  }
  return codes;
}

}  // namespace velor::testing
