// Operand access shared by the solver commands: copies of operand values
// wherever the reader left them, and writing a result matrix back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velor {
struct Session;
}

namespace velor::solvers {

// A snapshot of one operand matrix.  values holds all of its records' worth
// (data kept after rows x cols, such as a factorisation's pivots, comes too).
struct OperandCopy {
  int mat = 0;
  int rows = 0, cols = 0;
  uint8_t attr = 0;
  std::string name;
  std::vector<float> values;
};

// Copies operand k's matrix.  The values come from whichever slot holds it
// (an operand named twice on a line is held once) or from the library file.
// Returns false when operand k names no existing matrix.
// With values = false only the name, size and attribute are taken.
bool copyOperand(Session& s, int k, OperandCopy& out, bool values = true);

// The same for matrix number i, loading it through slot k when no slot holds
// it.
bool copyMatrix(Session& s, int i, int k, OperandCopy& out, bool values = true);

// The values of matrix i where a slot holds them (loading it through slot k
// when none does), without copying them; nullptr when i is not a matrix.
// Valid until that slot's work array is next written.
const float* heldValues(Session& s, int i, int k);

// Makes slot k hold matrix i (by number) with its current values; any other
// slot holding it is released.  Returns false when i is not a matrix.
bool holdInSlot(Session& s, int k, int i);

// Creates (or reuses, per the mode) the matrix `name` in slot k with the
// given size.  0 done, 1 error queued.
int createInSlot(Session& s, int k, const std::string& name, int rows, int cols, int mode);

// Writes `count` values into slot k's work array and stores the slot.
// 0 done, 1 error queued.
int writeSlot(Session& s, int k, const float* values, int count);


}  // namespace velor::solvers
