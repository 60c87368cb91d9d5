// Timing of a step run many times: the median and the best, in milliseconds.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velor {

struct Timing {
  double median = 0, best = 0;
};

// Runs f runs times and times each run on the steady clock.
inline Timing timeRuns(int runs, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int k = 0; k < runs; ++k) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  std::sort(ms.begin(), ms.end());
  return Timing{ms[ms.size() / 2], ms.front()};
}

}  // namespace velor
