/*
 * Repeats one fixed block of key answers; zero rounds give none.
 */
#include "support/generate.h"

namespace velor::fuzz {

std::string resumingKeys(int rounds) {
  std::string keys;
  for (int k = 0; k < rounds; ++k) keys += "a\n\nq\nfileinput\n";
  return keys;
}

}  // namespace velor::fuzz
