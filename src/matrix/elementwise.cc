// reciprocal, frequency, normalize and symmetrych: element-wise operations
// and checks on library matrices.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/handlers.h"
#include "core/session.h"
#include "matrix/command_support.h"

namespace velor {

int cmdReciprocal(Session& s) {
  Library& lib = s.lib;
  if (!operandExists(lib, 1)) return storeOperand(s, 1);  // nothing loaded: error 108
  const float tiny = s.ctl.tiny;
  float* a = lib.work[1].data();
  for (int k = 0, n = slotValueCount(lib, 1); k < n; ++k)
    if (std::fabs(a[k]) > tiny) a[k] = 1.0f / a[k];
  return storeOperand(s, 1);
}

int cmdFrequency(Session& s) {
  Library& lib = s.lib;
  if (!operandGiven(lib, 2)) return raiseError(s, err::kMatrixNameMissing);  // no name for the result
  // "frequency L L" turns the eigenvalues into frequencies in place: the
  // reader has moved L on to slot 2, which then serves as A as well.
  const int a = sameOperandName(lib, 1, 2) && operandExists(lib, 2) ? 2 : 1;
  const int rows = lib.slot[a].rows;
  if (!operandExists(lib, 2)) {
    lib.newRows = rows;
    lib.newCols = 2;
    if (createMatrix(s, 3, 2) != 0) return 1;
  }
  if (lib.slot[2].rows != rows) return raiseError(s, err::kFrequencyResultRows);
  // Circular frequency from the eigenvalue, and cycles per unit time.
  constexpr float kInverseTwoPi = 0.15915494f;
  for (int i = 1; i <= rows; ++i) {
    const float lambda = lib.at(a, i, 1);
    lib.at(2, i, 1) = lambda > 0.0f ? std::sqrt(lambda) : 0.0f;
    if (lib.slot[2].cols == 2) lib.at(2, i, 2) = lib.at(2, i, 1) * kInverseTwoPi;
  }
  return storeOperand(s, 2);
}

namespace {

// Which normalisation the option text after "/" asks for.
enum class Normalisation { Largest, Row, Mass };

Normalisation normalisationOf(const Session& s) {
  const ControlRecord& c = s.ctl;
  if (c.slashPos <= 0) return Normalisation::Largest;
  // Only the option word counts: a matrix name on the line must not select
  // a variant.
  int end = c.slashPos;
  while (end <= 80 && c.cmdLine(end) != ' ') ++end;
  const std::string option = lowered(c.cmdLine.cols(c.slashPos, end - 1));
  if (option.find("dof") != std::string::npos) return Normalisation::Row;
  if (option.find("mass") != std::string::npos) return Normalisation::Mass;
  return Normalisation::Largest;
}

void scaleColumn(Library& lib, int j, float factor) {
  for (int i = 1; i <= lib.slot[1].rows; ++i) lib.at(1, i, j) *= factor;
}

}  // namespace

int cmdNormalize(Session& s) {
  Library& lib = s.lib;
  const ControlRecord& c = s.ctl;
  if (!operandExists(lib, 1)) return raiseError(s, err::kNormalizeMatrixMissing);
  const float v = c.nReals >= 1 ? c.argReals[1] : 1.0f;
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;
  const float tiny = c.tiny;

  switch (normalisationOf(s)) {
    case Normalisation::Largest:
      for (int j = 1; j <= cols; ++j) {
        float m = 0.0f;
        for (int i = 1; i <= rows; ++i) m = std::max(m, std::fabs(lib.at(1, i, j)));
        if (m > tiny) scaleColumn(lib, j, v / m);
      }
      break;

    case Normalisation::Row: {
      if (c.nInts < 1) return raiseError(s, err::kNormalizeRowNotInteger);
      const int r = c.argInts[1];
      if (r < 1 || r > rows) return raiseError(s, err::kNormalizeRowOutside);
      // Every column is scaled so that its element in row r becomes v; a
      // column whose element there is negligible cannot be, and stays.
      for (int j = 1; j <= cols; ++j) {
        const float a = lib.at(1, r, j);
        if (std::fabs(a) > tiny) scaleColumn(lib, j, v / a);
      }
      break;
    }

    case Normalisation::Mass: {
      const bool massOk = operandExists(lib, 2) && lib.slot[2].rows == rows && lib.slot[2].cols == rows;
      const bool cOk = !operandExists(lib, 3) || (lib.slot[3].rows == cols && lib.slot[3].cols == cols);
      if (!massOk || !cOk) return raiseError(s, err::kNormalizeMassMatrix);
      // C is kept when it exists or has a name; otherwise only its diagonal
      // is needed.
      const bool keep = operandGiven(lib, 3);
      if (keep && !operandExists(lib, 3)) {
        lib.newRows = cols;
        lib.newCols = cols;
        if (createMatrix(s, 3, 3) != 0) return 1;
      }
      std::array<double, kMaxDim + 1> t{};
      std::array<double, kMaxDim + 1> diagonal{};
      for (int j = 1; j <= cols; ++j) {
        for (int i = 1; i <= rows; ++i) {
          double sum = 0.0;
          for (int k = 1; k <= rows; ++k) sum += static_cast<double>(lib.at(2, k, i)) * lib.at(1, k, j);
          t[i] = sum;
        }
        for (int i = 1; i <= cols; ++i) {
          if (!keep && i != j) continue;
          double sum = 0.0;
          for (int k = 1; k <= rows; ++k) sum += static_cast<double>(lib.at(1, k, i)) * t[k];
          if (keep) lib.at(3, i, j) = static_cast<float>(sum);
          if (i == j) diagonal[j] = sum;
        }
      }
      // Each column is scaled to the generalised mass v^2: by v over the
      // square root of its generalised mass.
      for (int j = 1; j <= cols; ++j) {
        const double m = std::fabs(diagonal[j]);
        scaleColumn(lib, j, m > tiny ? static_cast<float>(v / std::sqrt(m)) : v);
      }
      if (keep && storeOperand(s, 3) != 0) return 1;
      break;
    }
  }
  return storeOperand(s, 1);
}

int cmdSymmetryCheck(Session& s) {
  Library& lib = s.lib;
  if (!operandExists(lib, 1)) return raiseError(s, err::kNoSuchMatrix);
  const int n = lib.slot[1].rows;
  if (n != lib.slot[1].cols) return raiseError(s, err::kSymmetryNotSquare);
  const float floor = s.ctl.tiny * 100000.0f;
  float largest = 0.0f, largestDifference = 0.0f;
  bool asymmetric = false;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) largest = std::max(largest, std::fabs(lib.at(1, i, j)));
  for (int i = 1; i <= n; ++i)
    for (int j = i + 1; j <= n; ++j) {
      const float d = std::fabs(lib.at(1, j, i) - lib.at(1, i, j));
      if (d > floor) {
        asymmetric = true;
        largestDifference = std::max(largestDifference, d);
      }
    }
  if (asymmetric && largest * 1.0e-7f < largestDifference) return raiseError(s, err::kNotSymmetric);
  return 0;
}

}  // namespace velor
