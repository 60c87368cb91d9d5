// Element end loads (ef, em): loads on one end of an element in its local
// axes, kept per element and turned into equivalent nodal loads by setbc.
#pragma once

namespace velor {

struct Session;

// Entry of the element-load list that belongs to element e (internal
// index), 0 when the element carries no end loads.
int elementLoadEntry(Session& s, int e);

// Applies every element-load entry to the global load vector f (1-based by
// equation number, room for `size` equations): the stored end loads act as
// fixed-end reactions, so their negative, carried into global (or nodal)
// axes, is added.  Entries whose element cannot be transformed are skipped.
void applyElementLoads(Session& s, float* f, int size);

}  // namespace velor
