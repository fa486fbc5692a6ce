// Reproducible white noise for the filter tests.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace sondrix::test {

// count values uniform in [-amplitude, amplitude), the same for a seed on
// every run.
inline std::vector<double> Noise(size_t count, double amplitude, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-amplitude, amplitude);
  std::vector<double> x(count);
  for (auto& v : x) v = u(gen);
  return x;
}

}  // namespace sondrix::test
