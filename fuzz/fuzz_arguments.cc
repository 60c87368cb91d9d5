// Fuzz target: the start-up arguments.  Input: the arguments, one a line,
// then after a NUL byte the key script (the start-up question, the prompt
// for a missing command file, and whatever the run asks).  The folder holds
// a command file under the default name and under run.dat, an existing
// print file and a help file of another name, so that the argument search
// finds files, misses them and mixes them up.  The run must end through
// the stop sequence with the library and the model consistent.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/checks.h"
#include "support/whole_run.h"

namespace {

constexpr const char* kCommands = "define A (2,2) 1.0\nprint A\nautopause\nnodepoint 1 0.0 0.0\ncensus\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [argLines, keys, hasKeys] = splitAtNul(data, size);
  RunInput run;
  run.commandFile = kCommands;
  run.args.clear();
  size_t start = 0;
  while (start < argLines.size() && run.args.size() < 12) {
    size_t end = argLines.find('\n', start);
    if (end == std::string_view::npos) end = argLines.size();
    run.args.emplace_back(argLines.substr(start, end - start));
    start = end + 1;
  }
  run.keys = hasKeys ? std::string(keys) : std::string();
  run.files.emplace_back("velor.dat", std::string("type the default command file\n") + kCommands);
  run.files.emplace_back("old.prt", " a print file of an earlier run\n");
  run.files.emplace_back("other.hlp", "not a help file");
  runWhole(run, [](velor::Session& s) {
    requireLibraryConsistent(s);
    requireModelConsistent(s);
  });
  return 0;
}
