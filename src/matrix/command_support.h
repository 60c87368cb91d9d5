// Small helpers shared by the matrix command handlers: the current line
// stamp, the option after "/" on the command word, operand names.
#pragma once

#include <string>
#include <string_view>

#include "core/session.h"

namespace velor {

// The line stamp a command gives the matrices it writes: the count of input
// lines read so far.
inline uint16_t currentLineStamp(const Session& s) {
  return static_cast<uint16_t>(s.ctl.fileLines);
}

// Operand k is loaded (its found code names a matrix).
inline bool operandExists(const Library& lib, int k) { return lib.found[k] > 0; }
// Operand k was named on the command line.
inline bool operandGiven(const Library& lib, int k) { return lib.found[k] >= 0; }
// Operands j and k carry the same name.  Two operands that were not named
// have no name to share: a missing one is reported as missing.
inline bool sameOperandName(const Library& lib, int j, int k) {
  return operandGiven(lib, j) && operandGiven(lib, k) && lib.argName[j].trimmed() == lib.argName[k].trimmed();
}
// The directory entry of the matrix loaded in slot k.
inline MatEntry& slotEntry(Library& lib, int k) { return lib.dir[lib.slot[k].mat]; }
// Number of values of the matrix in slot k.
inline int slotValueCount(const Library& lib, int k) { return lib.slot[k].rows * lib.slot[k].cols; }

}  // namespace velor
