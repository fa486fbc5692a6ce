// Loudness of interleaved samples as libebur128 measures it: the reference the
// tests hold the meter and the normalised outputs to. Built only where the
// library is found; elsewhere Available() is false and the tests skip.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sondrix::test {

struct ReferenceLoudness {
  double integrated = 0.0;  // LUFS
  double range = 0.0;       // LU
  std::vector<double> true_peak;  // linear, per channel
};

bool ReferenceAvailable();

// samples at full scale +-1.0, interleaved.
ReferenceLoudness ReferenceMeasure(const std::vector<double>& samples, unsigned channels,
                                   uint32_t rate);

// The data of a WAV file's bytes (8 to 32-bit PCM, 32/64-bit float),
// measured as above.
ReferenceLoudness ReferenceMeasureWav(const std::string& wav_bytes);

}  // namespace sondrix::test
