// Feeds arbitrary bytes to the FE model file reader.  A file it accepts
// must write back to the same bytes, and in a whole run the model commands
// must run over the model it holds without a fault (the sanitizers watch
// every access); a refused file leaves the model as it was.
#include <cstddef>
#include <cstdint>
#include <array>
#include <cstddef>
#include <string>

#include "core/session.h"
#include "fem/fe_model_file.h"
#include "support/checks.h"
#include "support/whole_run.h"

namespace {

constexpr const char* kModel =
    "nodepoint 1 0.0 0.0\nnodepoint 2 1.0 0.0\nmaterial 1 1.0\ngeoproperty 1 1.0 1.0\nbeam2 1 1 1 1 2\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor;
  using namespace velor::fuzz;
  const std::string file(reinterpret_cast<const char*>(data), size);
  femfile::ModelImage image;
  std::string why;
  const bool accepted = femfile::decode(file, image, &why);
  if (accepted) require(femfile::encode(image) == file, "model file does not write back to the same bytes");

  // The counts of the small model alone, once.
  static const auto countsBefore = [] {
    RunInput run;
    run.commandFile = kModel;
    std::array<int16_t, 20> counts{};
    runWhole(run, [&counts](Session& s) { counts = s.fe.counts; });
    return counts;
  }();

  RunInput run;
  run.commandFile = std::string(kModel) + "readfem f.fem\n";
  if (accepted) run.commandFile += "femprint\nsetdof\nfemassembly K M\n";
  run.files.emplace_back("f.fem", file);
  run.keys = "q\n";
  runWhole(run, [accepted](Session& s) {
    require(s.files.unit3 == nullptr, "the model file stayed open");
    if (!accepted) require(s.fe.counts == countsBefore, "a refused model file changed the model");
    requireLibraryConsistent(s);
  });
  return 0;
}
