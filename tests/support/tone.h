// The amplitude of one frequency in a recorded signal, for tests that check
// what a filter or a tone generator did.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sondrix::test {

// Amplitude of the frequency f in one channel of interleaved samples, from a
// DFT over count frames from frame first on (whole periods give it exactly).
inline double ToneAmplitude(const std::vector<int16_t>& s, int channels, int channel, double f, double rate,
                            size_t first, size_t count) {
  std::complex<double> sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double phase = -2.0 * M_PI * f * static_cast<double>(i) / rate;
    sum += static_cast<double>(s[(first + i) * channels + channel]) * std::polar(1.0, phase);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(count);
}

}  // namespace sondrix::test
