// Submatrix operations between a small matrix (slot 1) and a window of a
// large one (slot 2), and the block loop that cuts a matrix into blocks.
#pragma once

#include <span>
#include <string_view>

namespace velor {

struct Session;

// Longest block-name prefix: two letters follow it within a 10-character name.
constexpr int kMaxBlockPrefix = 8;

// Cuts the matrix loaded in slot 2 (its found code set) into blocks named prefix + row letter +
// column letter ("a".."z", then "A".."Z"), of the given row heights and
// column widths.  Each block replaces any matrix of its name and takes the
// source's line stamp and attribute byte.  Failures are queued and the loop
// goes on until more than 5 errors are queued.  Returns 1 if any error is
// queued, else 0.  Uses slot 1 as scratch; reads nothing of the command line.
int makeBlocks(Session& s, std::string_view prefix, std::span<const int> rowHeights,
               std::span<const int> colWidths);

}  // namespace velor
