// The FE control record: counts, equation counts and the computational
// space; the model tables themselves live in the FE model block.
#pragma once

#include <array>
#include <cstdint>

namespace velor {

struct FeState {
  // The first 40 bytes (20 16-bit counts), written with the block by writefem.
  std::array<int16_t, 20> counts{};
  // Named views of the counts that other subsystems read.
  int16_t& mfem() { return counts[15]; }
  int16_t& nfem() { return counts[16]; }
  int16_t& ndspace() { return counts[17]; }
  int16_t& modelMatrix() { return counts[19]; }
  int mnfem = 0;

  FeState() { counts[17] = 2; }
};

}  // namespace velor
