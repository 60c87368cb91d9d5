// Fuzz target: random model definition lines (nodepoints, properties,
// elements with matrix names, springs, masses, BCs, loads, nodal systems,
// constraints), mixed with three-operand commands that park the model, as
// one command file through the whole program.  Input: the bytes that choose
// the lines, then after a NUL byte the key script (without one the keyboard
// resumes the file after every failure).  At the stop the model tables,
// counts and maps must agree, and so must the matrix library; every element
// the commands stored computes without leaving its tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/session.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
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

const char* const kCommands[] = {
    "nodepoint", "material", "geoproperty", "bar2",     "bar3",       "beam2",       "beam3",
    "axial2",    "axial3",   "pspring",     "pmass",    "dbc",        "rbc",         "f",
    "m",         "dbc/x",    "rbc/3",       "f/q",      "m/z",        "rotatexyz",   "rotatexyz/x",
    "rotatexyz/n", "rotatexyz/m", "rotatexyz/q", "vector", "mptc",     "rigidbody",   "sptc",
    "add A B C", "define A (2,2) 1.0", "define B (2,2) 2.0",
};
const char* const kWords[] = {"x",  "y",  "z",  "xr", "yr", "zr", "e", "d", "g", "n",  "#", "m",  "s",
                              "a",  "iz", "iy", "j",  "as", "w",  "@", "_", "K", "M1", "q", "rx", "RZ"};

std::string token(Stream& b) {
  const uint8_t k = b.next();
  switch (k % 6) {
    case 0:
    case 1:
      return std::to_string(b.next() % 24);                 // small node and entity numbers
    case 2: {
      static const int edge[] = {0, 1, 64, 65, 999, 1000, 1001, -1, 32767};
      return std::to_string(edge[b.next() % 9]);
    }
    case 3:
      return std::to_string(static_cast<int>(b.next()) - 128) + "." + std::to_string(b.next() % 10);
    default:
      return kWords[b.next() % (sizeof kWords / sizeof kWords[0])];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::fuzz;
  auto [choices, keys, hasKeys] = splitAtNul(data, size);
  Stream b{reinterpret_cast<const uint8_t*>(choices.data()), choices.size()};
  RunInput run;
  run.commandFile = "ndspace " + std::to_string(1 + b.next() % 4) + "\n";
  for (int line = 0; line < 40 && b.n > 0; ++line) {
    run.commandFile += kCommands[b.next() % (sizeof kCommands / sizeof kCommands[0])];
    const int args = b.next() % 10;
    for (int a = 0; a < args; ++a) run.commandFile += " " + token(b);
    run.commandFile += "\n";
  }
  run.keys = hasKeys ? std::string(keys) : resumingKeys(30);
  runWhole(run, [](velor::Session& s) {
    requireLibraryConsistent(s);
    requireModelConsistent(s);
    if (velor::locateFeModel(s) == 0) return;
    // Global stiffness of every element, read from the model alone.
    velor::FeModel m(s);
    const std::vector<unsigned char> before(m.bytes(), m.bytes() + velor::blk::kBlockBytes);
    const int count = std::clamp<int>(s.fe.elemCount(), 0, velor::blk::kMaxEntries);
    for (int e = 1; e <= count; ++e) {
      const auto em = velor::elementMatrices(s, e, velor::kind::kStiffness, velor::ElementAxes::kAssembly);
      require(em.order >= 0 && em.order <= velor::kEkDim, "element order out of bounds");
    }
    require(std::equal(before.begin(), before.end(), m.bytes()), "element matrices changed the model");
  });
  return 0;
}
