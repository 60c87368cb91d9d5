// Keeping the FE model block: opened into operand slot 3 before finite-element
// commands, parked in the library as an internal matrix otherwise.
#pragma once

namespace velor {

struct Session;

// Opens the model (feInitialised set) or parks it (feInitialised clear).
void feModelSync(Session& s);

}  // namespace velor
