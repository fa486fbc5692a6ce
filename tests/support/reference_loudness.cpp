/*
 * Turns the data bytes of a WAV file into doubles at full scale and has libebur128 measure them.
 * ReferenceMeasureWav parses the bytes with ParseWav, decodes each sample by width and format tag,
 * and passes the result to ReferenceMeasure. Without SONDRIX_HAVE_EBUR128 that call returns zeros
 * and no peaks, which look like a measurement, so ask ReferenceAvailable first.
 */
#include "support/reference_loudness.h"

#include "support/wav_builder.h"

#include <cmath>
#include <cstring>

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
  // The library counts frames, not samples: 96000 interleaved stereo values are 48000 frames.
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
  const size_t width = w.bits / 8;
  // A width of 0 (fewer than 8 bits) yields no samples, and an incomplete last sample is dropped.
  for (size_t at = 0; width && at + width <= w.data.size(); at += width) {
    const auto* p = reinterpret_cast<const unsigned char*>(w.data.data() + at);
    if (w.bits == 8) {
      // 8-bit PCM is unsigned around 128: 0 becomes -1.0 and 128 becomes 0.0.
      samples.push_back((static_cast<int>(p[0]) - 128) / 128.0);
      continue;
    }
    uint64_t raw = 0;
    for (size_t k = 0; k < width; ++k) raw |= static_cast<uint64_t>(p[k]) << (8 * k);
    if (w.format_tag == 3 && w.bits == 32) {
      float f;
      const uint32_t r32 = static_cast<uint32_t>(raw);
      std::memcpy(&f, &r32, 4);
      samples.push_back(f);
    } else if (w.format_tag == 3 && w.bits == 64) {
      double d;
      std::memcpy(&d, &raw, 8);
      samples.push_back(d);
    } else {
      // Signed integers of the width, as a fraction of full scale.
      const int shift = 64 - w.bits;
      // Shifting up and back extends the sign: 16-bit 0x8000 becomes -32768, then -1.0.
      const int64_t v = static_cast<int64_t>(raw << shift) >> shift;
      samples.push_back(static_cast<double>(v) / std::ldexp(1.0, w.bits - 1));
    }
  }
  return ReferenceMeasure(samples, w.channels ? w.channels : 1, w.rate);
}

}  // namespace sondrix::test
