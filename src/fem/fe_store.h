// Keeping the FE model block: opened into operand slot 3 before
// finite-element commands, parked in the library as the FE model matrix
// (marker + "FEM", 98 x 64, 49 records) whenever slot 3 is needed otherwise.
#pragma once

namespace velor {

struct Session;

// The finite-element initialisation: opens the model when feInitialised is
// set, parks it when the flag is clear.  Before the FE model matrix exists
// parking finds nothing to do.
void feModelSync(Session& s);

// Brings the block into slot 3 and rebuilds the lookup maps, creating the
// empty FE model matrix the first time.  0 done; 1 the creation failed (its
// error is queued and feInitialised is left clear).
int openFeModel(Session& s);

// Writes the block from slot 3 to its library records (when slot 3 holds
// it) and releases slots 3 and 4.  0 done, 1 a write failed.
int saveFeModel(Session& s);

// For every finite-element handler: makes sure the block really is in slot
// 3 (opening it again when something else took the slot), so that no
// handler works on another matrix's values.  0 ready, 1 error queued.
int requireFeModel(Session& s);

// For readfem: slot 3's work array and the FE control record's counts hold a
// model just read from a file.  Stores it as the FE model matrix (creating
// the matrix when needed, keeping the values), then parks it like
// saveFeModel and clears feInitialised so that the next finite-element
// command loads it.  0 done, 1 error queued.
int adoptFeModelBlock(Session& s);

// Directory number of the FE model matrix, 0 when none exists (records the
// number in the FE control record when found).
int locateFeModel(Session& s);

}  // namespace velor
