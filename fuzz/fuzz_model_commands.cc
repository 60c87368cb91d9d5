// Fuzz target: random model definition lines (nodepoints, properties,
// elements with matrix names, springs, masses, BCs, loads, nodal systems,
// constraints), mixed with three-operand commands that park the model, run
// through the real reader and main loop.  After every input the model tables,
// counts and maps must agree, and so must the matrix library.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/test_harness.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace {

struct Bytes {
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

std::string token(Bytes& b) {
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
  Bytes b{data, size};
  velor::testing::TestSession t;
  t.s.fe.ndspace() = static_cast<int16_t>(1 + b.next() % 4);
  std::string text;
  for (int line = 0; line < 40 && b.n > 0; ++line) {
    text += kCommands[b.next() % (sizeof kCommands / sizeof kCommands[0])];
    const int args = b.next() % 10;
    for (int a = 0; a < args; ++a) text += " " + token(b);
    text += "\n";
  }
  // After an error menu the keyboard resumes the command file.
  std::string keys;
  for (int k = 0; k < 50; ++k) keys += "fileinput\n";
  t.keys(keys);
  t.run(text);
  const bool verbose = std::getenv("VELOR_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::fprintf(stderr, "%s", text.c_str());
  std::string why;
  if (!velor::libraryConsistent(t.s.lib, &why)) {
    if (verbose) std::fprintf(stderr, "library: %s\n", why.c_str());
    __builtin_trap();
  }
  if (velor::locateFeModel(t.s) != 0) {
    t.s.ctl.cmdNumber = 71;
    if (velor::requireFeModel(t.s) != 0) __builtin_trap();
    if (!velor::feModelConsistent(t.s, &why)) {
      if (verbose) std::fprintf(stderr, "model: %s\n", why.c_str());
      __builtin_trap();
    }
    // Every element the commands stored computes without leaving its
    // tables: global stiffness of all elements.
    t.s.fe.matrixKind = 1;
    t.s.ctl.nErrors = 0;
    velor::computeElementMatrices(t.s, 0);
    if (t.s.fe.order < 0 || t.s.fe.order > velor::kEkDim) __builtin_trap();
  }
  return 0;
}
