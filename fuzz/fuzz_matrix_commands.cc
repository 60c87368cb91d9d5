// Fuzz target: random sequences of the matrix commands over random small
// matrices, as one command file through the whole program (error menus
// included).  Input: the bytes that choose matrices and commands, then
// after a NUL byte the key script (without one the keyboard resumes the
// file after every failure).  At the stop the library must be consistent;
// solve, invert, factor and eigen must give what they promise.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "support/analysis_checks.h"
#include "support/checks.h"
#include "support/generate.h"
#include "support/whole_run.h"

namespace {

using velor::fuzz::Bytes;

constexpr const char* kNames[] = {"A", "B", "C", "D", "E", "Pa", "Paa", "Pab"};

// Command templates: %N a matrix name, %I a small integer, %R a real,
// %P a block prefix.
constexpr const char* kCommands[] = {
    "print %N",
    "print/e %N %I %I %I %I",
    "print %N %I %I",
    "add %N %N %N",
    "sub %N %N %N",
    "mult %N %N %N",
    "transpose %N",
    "transpose %N %N",
    "zero %N",
    "unit %N %R",
    "scale %N %R",
    "scale %N %N %R",
    "scale/row %N %I %R",
    "scale/col %N %N %I %R",
    "duplicate %N %N",
    "addsm %N %N %I %I",
    "rmvsm %N %N %I %I %I %I",
    "copysm %N %N",
    "stosm %N %N %I %I",
    "addsm/m %N %N",
    "rmvsm/m %N %N",
    "copysm/m %N %N",
    "stosm/m %N %N",
    "mask %I %I %I",
    "mask/row %I %I",
    "mask/col %I",
    "partition %N %P(%I,%I|%I)",
    "partition %N %P(%I|%I,%I,%I)",
    "partition %N %P(%I %I)",
    "rename %N %N",
    "delete %N %N",
    "delete/s %N",
    "delete/n %N",
    "population",
    "census",
    "census %N %N",
    "reciprocal %N",
    "frequency %N %N",
    "normalize %N %R",
    "normalize/dof %N %I %R",
    "normalize/mass %N %N %N",
    "normalize/mass %N %N",
    "symmetrych %N",
    "read %N\n %I %I %R %R\n %I %I %R\nend",
    "read/c %N\n %I %I %R %R\n %I\nend",
    "read %N\n %I %I %R\npopulation",
    "define %N (%I,%I) %R",
    "solve %N %N %N",
    "solve/m %N %N %N",
    "invert %N %N",
    "factor %N %N",
    "eigen %N %N %N",
};

std::string expand(const char* pattern, Bytes& in) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    ++p;
    const uint8_t b = in.next();
    char buf[32];
    switch (*p) {
      case 'N': out += kNames[b % std::size(kNames)]; break;
      case 'P': out += kNames[b % 5]; break;
      case 'I': out += std::to_string(static_cast<int>(b % 11) - 2); break;
      case 'R':
        std::snprintf(buf, sizeof buf, "%.2f", (static_cast<int>(b % 17) - 8) * 0.75);
        out += buf;
        break;
      default: out += *p; break;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [choices, keys, hasKeys] = splitAtNul(data, size);
  Bytes in(choices);
  RunInput run;
  for (int k = 0; k < 5; ++k) {
    const int rows = 1 + in.next() % 4, cols = 1 + in.next() % 4;
    run.commandFile += matrixLines(kNames[k], rows, cols, [&in](int) { return static_cast<int>(in.next() % 9) - 4; });
  }
  for (int n = 0; n < 24 && !in.done(); ++n)
    run.commandFile += expand(kCommands[in.next() % std::size(kCommands)], in) + "\n";
  run.keys = hasKeys ? std::string(keys) : resumingKeys(30);
  int warningsSoFar = 0;
  runWhole(
      run, [](velor::Session& s) { requireLibraryConsistent(s); },
      [&warningsSoFar](velor::Session& s, int result) { requireSolverResults(s, result, warningsSoFar); });
  return 0;
}
