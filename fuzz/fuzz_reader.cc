// Fuzz target: whole runs of the program.  The input is a command file,
// optionally followed (after a NUL byte) by the key script on standard
// input and (after a second NUL) the start-up arguments; see
// support/whole_run.h.  The end of the input is met exactly as in the real
// program; at the stop the matrix library and the model must be consistent.
#include <cstddef>
#include <cstdint>

#include "support/checks.h"
#include "support/whole_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  runWhole(splitInput(data, size), [](velor::Session& s) {
    requireLibraryConsistent(s);
    requireModelConsistent(s);
  });
  return 0;
}
