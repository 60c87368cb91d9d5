// Fuzz target: the help-file reader over arbitrary bytes.  Every accessor the
// viewer and the error menu use must stay inside the file and the tables.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/help_checks.h"
#include "tools/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velor::help::HelpFile f(std::string(reinterpret_cast<const char*>(data), size));
  velor::fuzz::requireHelpFileInBounds(f);
  return 0;
}
