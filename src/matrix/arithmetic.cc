// add, sub, mult, transpose, zero, unit, scale and duplicate: the commands
// that combine the operands in the slots into a result matrix.
#include <algorithm>
#include <array>

#include "console/screen.h"
#include "core/handlers.h"
#include "core/session.h"
#include "matrix/arithmetic.h"
#include "matrix/command_support.h"
#include "tools/help_viewer.h"

namespace velor {

namespace {

// When a command names the same matrix twice, the reader moves it to the
// later slot and empties the earlier one.  Give the earlier slot the values
// back (the matrix stays attached to the later slot), so that "add A A C"
// and "mult A A C" see A twice.  True when slot k was restored.
bool restoreRepeatedOperand(Library& lib, int k, int later) {
  if (lib.found[k] <= 0 || lib.slot[k].mat != 0) return false;
  if (lib.slot[later].mat != lib.found[k]) return false;
  lib.slot[k] = lib.slot[later];
  std::copy_n(lib.work[later].begin(), slotValueCount(lib, later), lib.work[k].begin());
  return true;
}

// Empties a restored slot again when the command ends, so that only one
// slot ever claims the matrix.
struct RepeatedOperand {
  RepeatedOperand(Library& lib, int k, int later)
      : lib(lib), k(k), restored(restoreRepeatedOperand(lib, k, later)) {}
  ~RepeatedOperand() {
    if (restored) lib.slot[k] = Slot{};
  }
  Library& lib;
  int k;
  bool restored;
};

// Makes slot k the result matrix of rows x cols under operand name k:
// an existing matrix of that size is reused, any other is replaced.
int createResult(Session& s, int k, int rows, int cols) {
  s.lib.newRows = rows;
  s.lib.newCols = cols;
  return createMatrix(s, 3, k);
}

// Finishes a result in slot k: line stamp, attribute byte, write.
int storeResult(Session& s, int k, uint8_t attribute) {
  MatEntry& e = slotEntry(s.lib, k);
  e.lineStamp = currentLineStamp(s);
  e.attr = attribute;
  return storeOperand(s, k);
}

// A missing A or B has no size of its own: say which one is missing rather
// than compare its empty slot with the other operand.
int requireBothOperands(Session& s) {
  if (!operandExists(s.lib, 1)) return raiseError(s, err::kFirstOperandMissing);
  if (!operandExists(s.lib, 2)) return raiseError(s, err::kSecondOperandMissing);
  return 0;
}

}  // namespace

int cmdAddSub(Session& s) { return addMatrices(s, s.ctl.cmdVariant == 2 ? SumKind::Subtract : SumKind::Add); }

int addMatrices(Session& s, SumKind kind) {
  Library& lib = s.lib;
  RepeatedOperand repeated(lib, 1, 2);
  if (sameOperandName(lib, 3, 1) || sameOperandName(lib, 3, 2)) return raiseError(s, err::kResultIsOperand);
  if (!operandGiven(lib, 3)) return raiseError(s, err::kMatrixNotNamed);
  if (requireBothOperands(s) != 0) return 1;
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;
  // Checked before the result is made, so that a failed command never
  // replaces an existing result matrix.
  if (lib.slot[2].rows != rows || lib.slot[2].cols != cols) return raiseError(s, err::kAddSizesDiffer);
  const uint8_t attribute = slotEntry(lib, 1).attr | slotEntry(lib, 2).attr;
  if (createResult(s, 3, rows, cols) != 0) return 1;
  const int n = rows * cols;
  const float* a = lib.work[1].data();
  const float* b = lib.work[2].data();
  float* c = lib.work[3].data();
  if (kind == SumKind::Subtract)
    for (int k = 0; k < n; ++k) c[k] = a[k] - b[k];
  else
    for (int k = 0; k < n; ++k) c[k] = a[k] + b[k];
  return storeResult(s, 3, attribute);
}

int cmdMult(Session& s) {
  Library& lib = s.lib;
  RepeatedOperand repeated(lib, 1, 2);
  if (!operandGiven(lib, 3)) return raiseError(s, err::kMatrixNameMissing);
  if (sameOperandName(lib, 3, 1) || sameOperandName(lib, 3, 2)) return raiseError(s, err::kResultIsOperand);
  if (requireBothOperands(s) != 0) return 1;
  const int rows = lib.slot[1].rows, inner = lib.slot[1].cols, cols = lib.slot[2].cols;
  if (inner != lib.slot[2].rows) return raiseError(s, err::kMultSizesDoNotConform);
  const uint8_t attribute = slotEntry(lib, 1).attr | slotEntry(lib, 2).attr;
  if (createResult(s, 3, rows, cols) != 0) return 1;
  const float* a = lib.work[1].data();
  const float* b = lib.work[2].data();
  float* c = lib.work[3].data();
  // Column by column, running down the columns of A: each C(i,j) gets
  // its products added in the order k = 1, 2, .. exactly as a dot product
  // would, while the memory is read in sequence.
  std::array<double, kMaxDim> sum;
  for (int j = 0; j < cols; ++j) {
    std::fill_n(sum.begin(), rows, 0.0);
    const float* bj = b + j * inner;
    for (int k = 0; k < inner; ++k) {
      const double bkj = bj[k];
      const float* ak = a + k * rows;
      for (int i = 0; i < rows; ++i) sum[i] += static_cast<double>(ak[i]) * bkj;
    }
    for (int i = 0; i < rows; ++i) c[j * rows + i] = static_cast<float>(sum[i]);
  }
  return storeResult(s, 3, attribute);
}

int cmdTranspose(Session& s) {
  Library& lib = s.lib;
  // "transpose A A" names one matrix twice: transpose it in place.
  const bool sameName = operandGiven(lib, 2) && sameOperandName(lib, 1, 2);
  if (sameName) {
    restoreRepeatedOperand(lib, 1, 2);
    releaseSlot(lib, 2);
    lib.slot[1].mat = lib.found[1];
    lib.found[2] = -1;
  }
  if (!operandExists(lib, 1) || lib.slot[1].mat == 0) return raiseError(s, err::kTransposeMatrixMissing);
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;

  if (!operandGiven(lib, 2)) {
    // In place: work array 2 takes the transpose and gives it back.
    releaseSlot(lib, 2);
    float* a = lib.work[1].data();
    float* t = lib.work[2].data();
    for (int j = 0; j < cols; ++j)
      for (int i = 0; i < rows; ++i) t[i * cols + j] = a[j * rows + i];
    std::copy_n(t, rows * cols, a);
    MatEntry& e = slotEntry(lib, 1);
    e.rows = static_cast<int8_t>(cols);
    e.cols = static_cast<int8_t>(rows);
    lib.slot[1].rows = static_cast<int16_t>(cols);
    lib.slot[1].cols = static_cast<int16_t>(rows);
    e.lineStamp = currentLineStamp(s);
    return storeOperand(s, 1);
  }

  if (operandExists(lib, 2)) {
    if (lib.slot[2].rows != cols || lib.slot[2].cols != rows) return raiseError(s, err::kTransposeResultSize);
  } else if (createResult(s, 2, cols, rows) != 0) {
    return 1;
  }
  const float* a = lib.work[1].data();
  float* b = lib.work[2].data();
  for (int j = 0; j < cols; ++j)
    for (int i = 0; i < rows; ++i) b[i * cols + j] = a[j * rows + i];
  return storeResult(s, 2, slotEntry(lib, 1).attr);
}

int cmdZeroUnitScale(Session& s) {
  Library& lib = s.lib;
  const ControlRecord& c = s.ctl;
  enum { kZero = 1, kUnit = 2, kScale = 3 };
  const int variant = c.cmdVariant;
  const std::string option = optionText(c, 3);
  const bool byRow = option == "row", byCol = option == "col";
  const bool oneLine = byRow || byCol;
  const float factor = c.nReals >= 1 ? c.argReals[1] : 0.0f;
  const int line = c.nInts >= 1 ? c.argInts[1] : 0;

  if (!operandExists(lib, 1)) return storeOperand(s, 1);  // nothing to work on: error 108
  const int rows = lib.slot[1].rows, cols = lib.slot[1].cols;
  // Checked before anything changes.
  if ((variant == kScale || oneLine) && c.nReals < 1) return raiseError(s, err::kScaleWithoutFactor);
  if (oneLine && (line < 1 || line > (byRow ? rows : cols))) return raiseError(s, err::kRowColOutside);
  if (!oneLine && variant == kUnit && rows != cols) return raiseError(s, err::kUnitNotSquare);

  // A named B other than A receives the result; A stays as it is.
  int k = 1;
  const uint8_t attribute = slotEntry(lib, 1).attr;
  const Provenance provenance = slotEntry(lib, 1).prov;
  if (operandGiven(lib, 2) && !sameOperandName(lib, 1, 2)) {
    releaseSlot(lib, 2);
    if (createResult(s, 2, rows, cols) != 0) return 1;
    std::copy_n(lib.work[1].begin(), rows * cols, lib.work[2].begin());
    k = 2;
  } else if (operandGiven(lib, 2)) {
    restoreRepeatedOperand(lib, 1, 2);
    releaseSlot(lib, 2);
    lib.slot[1].mat = lib.found[1];
  }
  MatEntry& e = slotEntry(lib, k);
  float* v = lib.work[k].data();
  const int n = rows * cols;

  if (byRow) {
    for (int j = 1; j <= cols; ++j) lib.at(k, line, j) *= factor;
  } else if (byCol) {
    for (int i = 1; i <= rows; ++i) lib.at(k, i, line) *= factor;
  } else if (variant == kZero) {
    std::fill_n(v, n, 0.0f);
  } else if (variant == kUnit) {
    std::fill_n(v, n, 0.0f);
    const float diagonal = c.nReals >= 1 ? c.argReals[1] : 1.0f;
    for (int i = 1; i <= rows; ++i) lib.at(k, i, i) = diagonal;
  } else {
    for (int m = 0; m < n; ++m) v[m] *= factor;
  }

  if (!oneLine && variant == kZero) {
    e.attr = 0;
    e.lineStamp = 0;
  } else {
    e.attr = (!oneLine && variant == kUnit) ? 0 : attribute;
    e.lineStamp = currentLineStamp(s);
  }
  if (storeOperand(s, k) != 0) return 1;
  // A scaled matrix still comes from what A came from (a load case times
  // a factor); a row or column scaled, a zero or unit matrix, does not.
  if (variant == kScale && !oneLine) slotEntry(lib, k).prov = provenance;
  return 0;
}

// ---------------------------------------------------------------------------

namespace {

// Copies the matrix of slot x onto operand y, re-creating y unless it
// already has x's size.
int copyOnto(Session& s, int x, int y) {
  Library& lib = s.lib;
  const int rows = lib.slot[x].rows, cols = lib.slot[x].cols;
  const MatEntry source = slotEntry(lib, x);
  if (!(operandExists(lib, y) && lib.slot[y].rows == rows && lib.slot[y].cols == cols)) {
    lib.newRows = rows;
    lib.newCols = cols;
    if (createMatrix(s, 6, y) != 0) return 1;
  }
  std::copy_n(lib.work[x].begin(), rows * cols, lib.work[y].begin());
  MatEntry& e = slotEntry(lib, y);
  e.attr = source.attr;
  e.lineStamp = source.lineStamp;
  if (storeOperand(s, y) != 0) return 1;
  // A copy was made from what its source was made from.
  slotEntry(lib, y).prov = source.prov;
  return 0;
}

// The one-line question when both matrices were made by earlier commands.
// Returns the slot to copy from (1 or 2), or 0 for Cancel.
int askDirection(Session& s) {
  // A script sees no menu bar: without this line its transcript would show
  // no question, and a run whose keys ran out would stop unexplained.
  if (s.screen.con.headless()) {
    const std::string a(s.lib.argName[1].trimmed()), b(s.lib.argName[2].trimmed());
    s.screen.con.transcript(" duplicate " + a + " " + b + ": both exist; a key: A copies " + a + " onto " + b +
                            ", R copies " + b + " onto " + a + ", C copies nothing");
  }
  for (;;) {
    s.screen.showMenuBar(menu::kDuplicate);
    const Key key = s.screen.waitKey();
    switch (key.ch) {
      case 'A': case 'a': return 1;
      case 'R': case 'r': return 2;
      case 'C': case 'c': return 0;
      case 'H': case 'h':
        helpViewer(s);
        s.screen.redrawWindow();
        break;
      default:
        break;
    }
  }
}

}  // namespace

int cmdDuplicate(Session& s) {
  switch (s.ctl.cmdVariant) {
    case 1: return duplicateMatrix(s, CopyDirection::SecondOntoFirst);
    case 2: return duplicateMatrix(s, CopyDirection::FirstOntoSecond);
    default: return duplicateMatrix(s, CopyDirection::Decide);
  }
}

int duplicateMatrix(Session& s, CopyDirection direction) {
  Library& lib = s.lib;
  const bool haveA = operandExists(lib, 1), haveB = operandExists(lib, 2);
  if (!haveA && !haveB) return raiseError(s, err::kDuplicateNeitherExists);
  // One matrix named twice: it is already its own copy.
  if (sameOperandName(lib, 1, 2)) return 0;

  int from = 0;
  switch (direction) {
    case CopyDirection::SecondOntoFirst: from = 2; break;
    case CopyDirection::FirstOntoSecond: from = 1; break;
    case CopyDirection::Decide:
      if (!haveB) from = 1;
      else if (!haveA) from = 2;
      else if (slotEntry(lib, 1).lineStamp == 0) from = 2;
      else if (slotEntry(lib, 2).lineStamp == 0) from = 1;
      else {
        try {
          from = askDirection(s);
        } catch (const EndOfInput&) {
          s.screen.showMenuBar(menu::kTitle);
          s.screen.setCommandWindow();
          throw;
        }
        s.screen.showMenuBar(menu::kTitle);
        s.screen.setCommandWindow();
        if (from == 0) return 0;
      }
  }
  if (!operandExists(lib, from)) return raiseError(s, err::kDuplicateNeitherExists);
  return copyOnto(s, from, from == 1 ? 2 : 1);
}

}  // namespace velor
