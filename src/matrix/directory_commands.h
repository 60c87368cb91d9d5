// Directory commands: rename, delete, population and census.
#pragma once

#include "core/text.h"

namespace velor {

struct Session;

// Lists every matrix of the library with its size, four to a line, to the
// print file and the command window, pausing every 23 lines.
void censusListing(Session& s);
// Gives matrix `from` the name `to`; with no new name (to == nullptr) the
// matrix is only looked for.  A matrix not found is told with the census.
// 0 done, 1 stopped with errors queued.
int renameMatrix(Session& s, const Name& from, const Name* to);
// The population report: matrices and storage in use (and the peak).
void populationReport(Session& s);

}  // namespace velor
