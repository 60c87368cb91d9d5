// addsm, rmvsm, copysm, stosm (contiguous and masked), mask, partition and
// the block loop shared with the finite-element assembly.
#include "matrix/submatrix.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/reader.h"
#include "core/session.h"
#include "matrix/command_support.h"

namespace velor {

namespace {

enum Op { kAdd = 1, kRemove = 2, kCopy = 3, kStore = 4 };
constexpr int kMasked = 4;

// The window operation: variant 1..4 contiguous, 5..8 masked.  The origin
// comes from the first two of `ints`; with four, the last row and column.
int submatrixOp(Session& s, int variant, std::span<const int> ints) {
  Library& lib = s.lib;
  if (!operandExists(lib, 1)) return raiseError(s, err::kSmallMatrixMissing);
  if (!operandExists(lib, 2)) return raiseError(s, err::kLargeMatrixMissing);
  const bool masked = variant > kMasked;
  const int op = masked ? variant - kMasked : variant;
  MatEntry& small = slotEntry(lib, 1);
  MatEntry& large = slotEntry(lib, 2);
  if (op == kCopy)
    small.attr |= large.attr;
  else
    large.attr |= small.attr;

  const int ar = lib.slot[1].rows, ac = lib.slot[1].cols;
  const int br = lib.slot[2].rows, bc = lib.slot[2].cols;

  // Applies the operation to one pair of elements.
  auto apply = [&](int ia, int ja, int i, int j) {
    float& a = lib.at(1, ia, ja);
    float& b = lib.at(2, i, j);
    switch (op) {
      case kAdd: b += a; break;
      case kStore: b = a; break;
      case kCopy: a = b; break;
      case kRemove: a = b; b = 0.0f; break;
    }
  };

  if (!masked) {
    const int n = static_cast<int>(ints.size());
    const int r0 = n >= 1 ? ints[0] : 1, c0 = n >= 2 ? ints[1] : 1;
    int r1 = ar + r0 - 1, c1 = ac + c0 - 1;
    if (n == 4) {
      r1 = ints[2];
      c1 = ints[3];
    }
    if (r0 < 1 || c0 < 1 || br < r1 || bc < c1) return raiseError(s, err::kWindowPastMatrix);
    // A window larger than A would address values past A's last column.
    if (r1 - r0 + 1 > ar || c1 - c0 + 1 > ac) return raiseError(s, err::kWindowTooLarge);
    for (int i = r0; i <= r1; ++i)
      for (int j = c0; j <= c1; ++j) apply(i - r0 + 1, j - c0 + 1, i, j);
  } else {
    for (int k = 1; k <= ar; ++k)
      if (lib.rowMask[k] > br) return raiseError(s, err::kRowMaskOutside);
    for (int l = 1; l <= ac; ++l)
      if (lib.colMask[l] > bc) return raiseError(s, err::kColumnMaskOutside);
    if (op == kAdd) {
      for (int k = 1; k <= ar; ++k)
        for (int l = 1; l <= ac; ++l)
          if (lib.rowMask[k] > 0 && lib.colMask[l] > 0) apply(k, l, lib.rowMask[k], lib.colMask[l]);
    } else {
      for (int l = 1; l <= ac; ++l)
        for (int k = 1; k <= ar; ++k)
          if (lib.rowMask[k] > 0 && lib.colMask[l] > 0) apply(k, l, lib.rowMask[k], lib.colMask[l]);
    }
  }

  const uint16_t stamp = currentLineStamp(s);
  switch (op) {
    case kAdd:
    case kStore:
      large.lineStamp = stamp;
      if (storeOperand(s, 2) != 0) return 1;
      break;
    case kCopy:
      small.lineStamp = stamp;
      if (storeOperand(s, 1) != 0) return 1;
      break;
    case kRemove:
      small.lineStamp = stamp;
      if (storeOperand(s, 1) != 0 || storeOperand(s, 2) != 0) return 1;
      break;
  }
  if (op != kCopy) {
    // A changed B loses its stored factorisation.
    lib.nameBuffer = lib.argName[2];
    const int companion = findMatrix(s, Lookup::Companion);
    if (companion > 0) deleteMatrix(s, companion);
  }
  return 0;
}

// Letters that name the blocks: row letter, then column letter.
constexpr std::string_view kBlockLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

int cmdSubmatrix(Session& s) {
  const ControlRecord& c = s.ctl;
  int variant = c.cmdVariant;
  if (c.slashPos > 0) variant += kMasked;
  std::vector<int> ints;
  for (int k = 1; k <= std::min(c.nInts, 4); ++k) ints.push_back(c.argInts[k]);
  if (c.nInts > 4) ints.resize(2);  // more than four: only the origin counts
  return submatrixOp(s, variant, ints);
}

int cmdMask(Session& s) {
  const ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  if (c.nInts < 1) return raiseError(s, err::kMaskNoInteger);
  const std::string option = optionText(c, 3);
  const bool rows = option != "col", cols = option != "row";
  for (int k = 1; k <= 100; ++k) {
    if (rows) lib.rowMask[k] = 0;
    if (cols) lib.colMask[k] = 0;
  }
  for (int k = 1; k <= std::min(c.nInts, kMaxInts); ++k) {
    const uint8_t v = static_cast<uint8_t>(c.argInts[k]);
    if (rows) lib.rowMask[k] = v;
    if (cols) lib.colMask[k] = v;
  }
  return 0;
}

int makeBlocks(Session& s, std::string_view prefix, std::span<const int> rowHeights,
               std::span<const int> colWidths) {
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  if (static_cast<int>(prefix.size()) > kMaxBlockPrefix) return raiseError(s, err::kPrefixTooLong);
  if (rowHeights.size() > kBlockLetters.size() || colWidths.size() > kBlockLetters.size())
    return raiseError(s, err::kTooManyBlocks);
  if (!operandExists(lib, 2)) return raiseError(s, err::kLargeMatrixMissing);
  const int source = lib.slot[2].mat;
  const std::string sourceName = lib.dir[source].name.str();
  int startRow = 1;
  for (size_t i = 0; i < rowHeights.size(); ++i) {
    int startCol = 1;
    for (size_t j = 0; j < colWidths.size(); ++j) {
      std::string name(prefix);
      name += kBlockLetters[i];
      name += kBlockLetters[j];
      if (name == sourceName) {
        // Replacing the block would delete the matrix being cut.
        raiseError(s, err::kBlockIsSource);
      } else {
        lib.argName[1].assign(name);
        lib.newRows = rowHeights[i];
        lib.newCols = colWidths[j];
        if (createMatrix(s, 6, 1) == 0) {
          const int origin[2] = {startRow, startCol};
          submatrixOp(s, kCopy, origin);
          if (lib.slot[1].mat > 0 && lib.slot[2].mat > 0) {
            MatEntry& block = slotEntry(lib, 1);
            const MatEntry& src = slotEntry(lib, 2);
            block.lineStamp = src.lineStamp;
            block.attr = src.attr;
            // Blocks made before a failure stay: they belong to the source's
            // creation, not to this command, when the error menu rolls back.
            block.createdBy = src.createdBy;
            // A block of a derived matrix comes from what the matrix came
            // from (the blocks of femassembly/P, a partitioned U).
            block.prov = src.prov;
          }
        }
      }
      if (c.nErrors > 5) return 1;
      startCol += colWidths[j];
    }
    startRow += rowHeights[i];
  }
  return errorQueued(s) ? 1 : 0;
}

int cmdPartition(Session& s) {
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  if (!operandExists(lib, 1)) return raiseError(s, err::kPartitionSourceMissing);
  if (slotEntry(lib, 1).lineStamp < 1) raiseError(s, err::kPartitionOfDefined);

  const Line<80>& line = c.cmdLine;
  int open = 0;
  for (int col = 1; col <= 80 && !open; ++col)
    if (line(col) == '(') open = col;
  if (!open) return raiseError(s, err::kPartitionSyntax);
  // The prefix is the word just before the "(".
  int end = open - 1;
  while (end >= 10 && line(end) == ' ') --end;
  int begin = end;
  while (begin >= 10 && begin > 0 && line(begin) != ' ') --begin;
  const std::string prefix(end >= 10 ? line.cols(begin + 1, end) : std::string_view{});

  int close = 0;
  for (int col = open + 1; col <= 80 && !close; ++col)
    if (line(col) == ')') close = col;
  if (!close) return raiseError(s, err::kPartitionSyntax);
  std::string sizes(line.cols(open + 1, close - 1));
  const size_t bar = sizes.find('|');
  if (bar == std::string::npos) return raiseError(s, err::kPartitionNoBar);
  const int rowBlocks = 1 + static_cast<int>(std::count(sizes.begin(), sizes.begin() + bar, ','));
  const int colBlocks = 1 + static_cast<int>(std::count(sizes.begin() + bar, sizes.end(), ','));
  if (rowBlocks + colBlocks > kMaxInts) return raiseError(s, err::kTooManyBlocks);
  std::replace(sizes.begin(), sizes.end(), ',', ' ');
  std::replace(sizes.begin(), sizes.end(), '|', ' ');
  // Every block needs its size: a missing one (P(|), P(2,|1)) would
  // otherwise surface as the tokenizer's complaint about an empty data
  // line, or as a block that cannot be made.
  if (sizes.find_first_not_of(' ') == std::string::npos) return raiseError(s, err::kPartitionNoBar);
  // The tokenizer skips the first word of its text: give it a dummy one.
  c.argLine.set("x " + sizes);
  if (tokenize(s, 0) == 2) return 1;
  if (c.nInts != rowBlocks + colBlocks || c.nReals > 0 || c.nNames > 0) return raiseError(s, err::kPartitionNoBar);
  std::vector<int> heights(rowBlocks, 0), widths(colBlocks, 0);
  for (int k = 1; k <= c.nInts; ++k) {
    if (k <= rowBlocks)
      heights[k - 1] = c.argInts[k];
    else if (k <= rowBlocks + colBlocks)
      widths[k - rowBlocks - 1] = c.argInts[k];
  }

  // The source moves to slot 2, where the block loop expects it.
  const int source = lib.slot[1].mat;
  releaseSlot(lib, 2);
  lib.slot[2] = lib.slot[1];
  std::copy_n(lib.work[1].begin(), slotValueCount(lib, 1), lib.work[2].begin());
  lib.found[2] = lib.found[1];
  lib.argName[2] = lib.argName[1];
  releaseSlot(lib, 1);
  lib.found[1] = 0;
  lib.dir[source].slot = 2;
  return makeBlocks(s, prefix, heights, widths);
}

}  // namespace velor
