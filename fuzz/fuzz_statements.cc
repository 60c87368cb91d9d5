// Fuzz target: arbitrary bytes as assignment statements (each line is given
// the leading blank and an "=" so that the reader takes it as a statement)
// over a fixed set of matrices, or as solver commands, as one command file
// through the whole program; after a NUL byte the input gives the key
// script.  At the stop the library must be consistent, and a single
// statement that failed (the keyboard only leaving the error menu) must
// have left the directory as it was.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "support/analysis_checks.h"
#include "support/checks.h"
#include "support/generate.h"
#include "support/whole_run.h"

namespace {

struct Start {
  const char* name;
  int rows, cols, base;
};
constexpr Start kStart[] = {{"A", 3, 3, 1}, {"B", 3, 3, 2}, {"S", 3, 3, 4},
                            {"V", 3, 1, 1}, {"R", 2, 3, 1}, {"Z", 3, 3, 0}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [statements, keys, hasKeys] = splitAtNul(data, size);
  RunInput run;
  for (const Start& m : kStart)
    run.commandFile += matrixLines(m.name, m.rows, m.cols,
                                   [&m](int p) { return m.base + (p * 7) % 5 - (p == 0 ? 3 : 0); });

  const std::string in(statements);
  const bool solverCommands = !in.empty() && (in[0] & 1);
  std::string text;
  size_t start = 0;
  while (start <= in.size()) {
    size_t end = in.find('\n', start);
    if (end == std::string::npos) end = in.size();
    std::string line = in.substr(start, std::min<size_t>(end - start, 70));
    for (char& c : line)
      if (c == '\r' || c == '!' || c == '&' || c == '*' || c == '[' || c == '(') c = ' ';
    if (solverCommands) {
      // The solver commands over the same matrices, options included.
      static const char* words[] = {"invert", "decomposit", "determinan", "solve", "solve/c", "solve/h",
                                    "solve/m", "factor", "eigen", "determinan/s"};
      const unsigned pick = line.empty() ? 0 : static_cast<unsigned char>(line[0]) % 10;
      text += std::string(words[pick]) + " " + line + "\n";
    } else {
      if (line.find('=') == std::string::npos) line = "X=" + line;
      text += " " + line + "\n";
    }
    start = end + 1;
  }
  run.commandFile += text;
  run.keys = hasKeys ? std::string(keys) : std::string("q\n");
  const bool single = !hasKeys && !solverCommands && text.find('\n') == text.size() - 1;
  int warningsSoFar = 0;
  runWhole(run, [single](velor::Session& s) {
    requireLibraryConsistent(s);
    // A single statement that failed removed everything it had made.
    if (!single || s.ctl.errorMenus != 1) return;
    std::vector<std::string> names;
    for (int i = 1; i <= s.lib.matCount; ++i) names.push_back(s.lib.dir[i].name.str());
    std::vector<std::string> expected;
    for (const Start& m : kStart) expected.push_back(m.name);
    require(names == expected, "a failed statement left matrices behind");
  }, [&warningsSoFar](velor::Session& s, int result) { requireSolverResults(s, result, warningsSoFar); });
  return 0;
}
