// TPDF dither for outputs narrower than their input: the noise of a sample
// is a function of the seed, its absolute output frame and its channel, so a
// run repeats exactly and the pieces of a split join to the unsplit run.
#pragma once

#include <cstdint>

namespace sondrix {

struct Dither {
  bool on = false;
  uint64_t seed = 0;
  uint64_t first_frame = 0;  // the output frame of the first value converted
};

// Triangular noise in (-1, 1) LSB: the difference of two uniform values
// taken from one splitmix64 step.
inline double DitherValue(uint64_t seed, uint64_t frame, uint32_t channel) {
  uint64_t z = seed + (frame * 2 + channel + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  const double u1 = static_cast<double>(z >> 32) * (1.0 / 4294967296.0);
  const double u2 = static_cast<double>(z & 0xFFFFFFFFu) * (1.0 / 4294967296.0);
  return u1 - u2;
}

}  // namespace sondrix
