// Fuzz target: the matrix library file as start-up finds it.  The input is
// the content of velor.mlb left by an earlier run (or anything else); the
// library is reused from its first record on, so nothing of the old content
// may ever show: a fixed command file that makes, combines, deletes and
// prints matrices must leave exactly the print file it leaves over an empty
// library file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "support/checks.h"
#include "support/whole_run.h"

namespace {

constexpr const char* kCommands =
    "define A (3,3)\nread A\n 1 1 4.0 1.0\n 2 2 3.0\ndefine B (3,2) 0.5\nmult A B C\nprint C\n"
    "define D (40,40)\nzero D\nunit E (5,5) 2.0\ndelete A\ntranspose B T\nprint T\n"
    "partition D P(20|20)\ncensus\nprint E\nadd C C G\nprint G\ndefine H (1,1)\nprint H\npopulation\n";

velor::fuzz::RunInput runOver(std::string library) {
  velor::fuzz::RunInput run;
  run.commandFile = kCommands;
  run.args = {"run.dat", "out.prt", "velor.mlb"};
  run.files.emplace_back("velor.mlb", std::move(library));
  return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  static const std::string expected = runWhole(runOver("")).printFile;
  auto check = [](velor::Session& s) { requireLibraryConsistent(s); };
  const RunResult r = runWhole(runOver(std::string(reinterpret_cast<const char*>(data), size)), check);
  require(r.printFile == expected, "the old content of the library file showed in the run");
  return 0;
}
