#include "matrix/library.h"

#include "core/session.h"

namespace velor {
// Placeholder until the library store lands.
LibraryFile::~LibraryFile() { close(); }
bool LibraryFile::open(const std::string& path) { path_ = path; return true; }
void LibraryFile::close() {}
bool LibraryFile::readRecords(int, int, float*) { return true; }
bool LibraryFile::writeRecords(int, int, const float*) { return true; }
bool LibraryFile::writeValues(int, int, const float*) { return true; }
int findMatrix(Session&, Lookup, int, int) { return 0; }
int findMatrixNamed(const Library&, std::string_view) { return 0; }
int fetchOperand(Session&, int, int& i) { i = 0; return 0; }
int createMatrix(Session&, int, int) { return 0; }
int storeOperand(Session&, int) { return 0; }
void releaseSlot(Library&, int) {}
void deleteMatrix(Session&, int) {}
void copyOperandData(const Library&, int, int, float*) {}
bool libraryConsistent(const Library&, std::string*) { return true; }
}  // namespace velor
