#include "support/reference_loudness.h"

#include "support/wav_builder.h"

#ifdef SONDRIX_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace sondrix::test {

#ifdef SONDRIX_HAVE_EBUR128
bool ReferenceAvailable() { return true; }

ReferenceLoudness ReferenceMeasure(const std::vector<double>& samples, unsigned channels,
                                   uint32_t rate) {
  ReferenceLoudness r;
  ebur128_state* st =
      ebur128_init(channels, rate, EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_double(st, samples.data(), samples.size() / channels);
  ebur128_loudness_global(st, &r.integrated);
  ebur128_loudness_range(st, &r.range);
  for (unsigned c = 0; c < channels; ++c) {
    double p = 0.0;
    ebur128_true_peak(st, c, &p);
    r.true_peak.push_back(p);
  }
  ebur128_destroy(&st);
  return r;
}
#else
bool ReferenceAvailable() { return false; }

ReferenceLoudness ReferenceMeasure(const std::vector<double>&, unsigned, uint32_t) { return {}; }
#endif

ReferenceLoudness ReferenceMeasureWav(const std::string& wav_bytes) {
  const ParsedWav w = ParseWav(wav_bytes);
  std::vector<double> samples;
  if (w.bits == 16) {
    for (int16_t v : Samples16(w.data)) samples.push_back(v / 32768.0);
  } else {
    for (unsigned char b : w.data) samples.push_back((static_cast<int>(b) - 128) / 128.0);
  }
  return ReferenceMeasure(samples, w.channels ? w.channels : 1, w.rate);
}

}  // namespace sondrix::test
