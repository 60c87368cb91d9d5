// Invariants the fuzz targets check at the end of a whole run, while the
// session still holds its files.
#pragma once

#include <string>

#include "core/session.h"

namespace velor::fuzz {

// The matrix library's directory and slots agree with each other.
void requireLibraryConsistent(Session& s);
// The finite-element model, when there is one, is consistent: its tables
// and maps agree, the equation counts lie within bounds and every node's
// equation numbers lie within the count.
void requireModelConsistent(Session& s);

}  // namespace velor::fuzz
