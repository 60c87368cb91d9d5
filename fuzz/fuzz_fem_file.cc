// Feeds arbitrary bytes to the FE model file reader.  A file it accepts
// must write back to the same bytes, and the model commands must run over
// the model it holds without a fault (the sanitizers watch every access);
// a refused file leaves the model as it was.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "core/test_harness.h"
#include "fem/fe_model_file.h"
#include "fem/model_reset.h"
#include "matrix/library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor;
  const std::string file(reinterpret_cast<const char*>(data), size);
  femfile::ModelImage image;
  std::string why;
  const bool accepted = femfile::decode(file, image, &why);
  if (accepted && femfile::encode(image) != file) __builtin_trap();

  static testing::TestSession* t = nullptr;
  if (!t) t = new testing::TestSession;
  Session& s = t->s;
  // A small model in memory first, so that a refusal has something to keep.
  t->keys("");
  t->run("nodepoint 1 0.0 0.0\nnodepoint 2 1.0 0.0\nmaterial 1 1.0\ngeoproperty 1 1.0 1.0\nbeam2 1 1 1 1 2\n");
  const auto countsBefore = s.fe.counts;
  std::ofstream(t->path("f.fem"), std::ios::binary | std::ios::trunc) << file;
  t->one("readfem f.fem\n");
  if (s.files.unit3 != nullptr) __builtin_trap();
  if (!accepted && s.fe.counts != countsBefore) __builtin_trap();
  if (accepted) t->run("femprint\nsetdof\nfemassembly K M\n");
  if (!libraryConsistent(s.lib)) __builtin_trap();
  resetVelor(s);
  return 0;
}
