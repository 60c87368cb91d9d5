// Directory commands: rename, delete, population and census.
#pragma once

namespace velor {

struct Session;

// Lists every matrix of the library with its size, four to a line, to the
// print file and the command window, pausing every 23 lines.
void censusListing(Session& s);
// The population report: matrices and storage in use (and the peak).
void populationReport(Session& s);

}  // namespace velor
