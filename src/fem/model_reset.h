// Forgetting the model: the model reset family (resetvelor, orderdof,
// newforce, newbc, ndspace) and the two resets other commands share.
#pragma once

namespace velor {

struct Session;

// Clears the model: every count (also the plot groups), the numbering and
// vector flags, the user-number tables and lookup maps of a block held in
// slot 3, and feInitialised.  The space and the DOF order stay.  The next
// finite-element command starts from an empty model.
void clearModel(Session& s);

// resetvelor: empties the matrix directory (slots, masks, records in use;
// the library file itself is reused from record 1), forgets the FE model
// matrix, sets the space back to 2-D and node-by-node numbering, and clears
// the model.  For newfiles too.
void resetVelor(Session& s);

}  // namespace velor
