// Fuzz target: whole model-and-solve sequences.  A small model is built from
// the input (nodepoints, elements, supports, loads, springs, ties, sets, end
// loads), then analysis commands in the order the input chooses: setdof,
// femassembly in every window, setbc in all its forms, femsolve with every
// method, the three result reports, femprint, user-matrix elements,
// _addfem, revisefem, the reset family, member loads, diagram, balance and
// export.  After every input the matrix library and the model tables must be
// consistent, and the equation numbers must lie within the counts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/session.h"
#include "support/analysis_checks.h"
#include "support/checks.h"
#include "support/generate.h"
#include "support/whole_run.h"

namespace {

struct Stream {
  const uint8_t* p;
  size_t n;
  uint8_t next() {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
};

const char* const kAnalysis[] = {
    "setdof",          "setdof/r",         "femassembly K",     "femassembly/P K",   "femassembly/AA K M G",
    "femassembly/AB K", "femassembly/BA K", "femassembly/BB K", "femassembly K @",   "femassembly/P K _ G",
    "femassembly/QQ K", "setbc F",          "setbc U F",         "setbc K U F",       "setbc Kab U F",
    "setbc _ U F",     "setbc Kaa U F",    "femsolve Kaa U F",  "femsolve K U F",    "femsolve/c Kaa U F",
    "femsolve/m Kaa U F", "femsolve/h Kaa U F", "femsolve/x K U F", "femsolve Kaa V F", "printdispl U",
    "printdispl V",    "reactions K U R",  "reactions Kba U R", "reactions Kbb U",   "memberforc U",
    "memberforc V",    "femprint",         "femprint nod ef d", "newforce",          "newforce/d",
    "newbc",           "orderdof",         "orderdof/r",        "orderdof dy rz dx", "ndspace",
    "revisefem K",     "revisefem/d Kaa",  "factor Kaa Kaa",    "decomposit Kaa",    "_addfem S K",
    "_addfem/ab S Kab", "resetvelor",       "diagram U",         "diagram V 2",       "diagram U 51",
    "balance U",       "balance V",        "export r.json U",   "export r.csv V",    "export r.vtu U",
    "export r.txt U",
};

const char* const kModel[] = {"dbc", "rbc/z", "dbc/y", "f", "m", "ef", "em", "ef/y", "pspring", "pmass",
                              "sptc", "mptc", "_", "dbc/x", "f/x", "rotatexyz/z", "mload", "mload/l", "mload/p",
                              "mload/t"};
const char* const kWords[] = {"x", "y", "z", "xr", "yr", "zr", "2#1100010", "2#1000000", "2#0100000"};

std::string number(Stream& b) { return std::to_string(b.next() % 9); }
std::string real(Stream& b) {
  static const char* const values[] = {"0.0", "1.0", "-10.0", "0.01", "-0.02", "1.0E6", "1.0E-30", "5.5"};
  return values[b.next() % 8];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [choices, keys, hasKeys] = splitAtNul(data, size);
  Stream b{reinterpret_cast<const uint8_t*>(choices.data()), choices.size()};
  const int space = 1 + b.next() % 4;
  std::string text = "ndspace " + std::to_string(space) + "\n";
  // Nodepoints along a bent line, then one material and property.
  const int nodes = 2 + b.next() % 7;
  for (int n = 1; n <= nodes; ++n) {
    text += "nodepoint " + std::to_string(n) + " " + std::to_string(n % 3) + ".0 " + std::to_string(n / 2) + ".0";
    text += space >= 3 ? " " + std::to_string(n % 2) + ".0\n" : "\n";
  }
  text += "material 1 2.0E8 0.3 7.85 0.0 8.0E7\ngeoproperty 1 0.01 1.0E-4 1.0E-4 2.0E-4\n";
  static const char* const types[] = {"bar2", "beam2", "bar3", "beam3", "axial2", "axial3"};
  const int elements = 1 + b.next() % 8;
  for (int e = 1; e <= elements; ++e) {
    const char* type = types[b.next() % 6];
    text += std::string(type) + " " + std::to_string(e) + " 1 1 " + number(b) + " " + number(b);
    if (type[std::string(type).size() - 1] == '3') text += " " + number(b);
    text += "\n";
  }
  for (int line = 0; line < 60 && b.n > 0; ++line) {
    const uint8_t k = b.next();
    if (k % 3 == 0) {
      text += kModel[b.next() % (sizeof kModel / sizeof kModel[0])];
      const int args = b.next() % 5;
      for (int a = 0; a < args; ++a) {
        const uint8_t c = b.next() % 3;
        text += " " + (c == 0 ? number(b) : c == 1 ? real(b) : std::string(kWords[b.next() % 9]));
      }
      text += "\n";
    } else {
      std::string line = kAnalysis[b.next() % (sizeof kAnalysis / sizeof kAnalysis[0])];
      if (line == "femassembly K @") line += " " + number(b) + " " + number(b);
      if (line.rfind("_addfem", 0) == 0) line += " " + number(b);
      text += line + "\n";
    }
  }
  RunInput run;
  run.commandFile = text;
  run.keys = hasKeys ? std::string(keys) : resumingKeys(40);
  // A femsolve that warned (a singular stiffness: its results are left as
  // the elimination gave them, and the warning names the mechanism) has
  // told the user that its answer need not balance.
  int warningsSoFar = 0;
  runWhole(
      run,
      [](velor::Session& s) {
        requireLibraryConsistent(s);
        requireModelConsistent(s);
      },
      [&warningsSoFar](velor::Session& s, int result) {
        const bool warned = s.ctl.warnings > warningsSoFar;
        warningsSoFar = s.ctl.warnings;
        if (!warned) requireSolutionBalances(s, result);
      });
  return 0;
}
