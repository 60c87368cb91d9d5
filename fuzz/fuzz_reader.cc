// Feeds arbitrary bytes as a command file through the reader and dispatch;
// the library must stay consistent after every input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/test_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static velor::testing::TestSession* t = nullptr;
  if (!t) t = new velor::testing::TestSession;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Keep the run short: bound the keyboard script, no pauses.
  t->keys("");
  t->run(text);
  if (!velor::libraryConsistent(t->s.lib)) __builtin_trap();
  // Start the next input from an empty library.
  while (t->s.lib.matCount > 0) velor::deleteMatrix(t->s, t->s.lib.matCount);
  return 0;
}
