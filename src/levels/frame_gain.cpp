/*
 * Multiplies each whole frame by a gain and writes it back where it was read. ScaleFrames settles
 * the sample kind and the mono or stereo case once per call, so the loop in ScaleFramesAs tests
 * neither. Clips gather in a local and join the caller's total at the end, which lets one counter
 * run across many chunks.
 */
#include "levels/frame_gain.h"

#include "filters/simd_clones.h"
#include "levels/frame_access.h"

namespace sondrix {
namespace {

// One loop per sample kind: the format is asked once per chunk.
template <SampleKind K, bool Stereo>
inline void ScaleFramesAs(uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, double gain,
                          uint32_t* clip_count) {
  const uint32_t align = fmt.nBlockAlign;
  const uint32_t step = SampleBytes(fmt);
  const double scale = EngineScale(fmt);
  const double L = NativeFullScale(fmt);
  const double to_native = 1.0 / scale;
  uint32_t clips = 0;
  uint32_t* const count = clip_count ? &clips : nullptr;
  // A tail shorter than a frame is left as it is: with align 4 and bytes 10, the frames at 0 and 4
  // are scaled. align must not be 0, or j would stand still.
  for (uint32_t j = 0; j + align <= bytes; j += align) {
    uint8_t* const p = chunk + j;
    const double a = ReadAs<K>(p) * scale;
    if constexpr (Stereo) {
      const double b = ReadAs<K>(p + step) * scale;
      StoreAs<K>(p, frame_detail::StoredAs<K>(a * gain, L, to_native, count));
      StoreAs<K>(p + step, frame_detail::StoredAs<K>(b * gain, L, to_native, count));
    } else {
      StoreAs<K>(p, frame_detail::StoredAs<K>(a * gain, L, to_native, count));
    }
  }
  if (clip_count) *clip_count += clips;
}

}  // namespace

SONDRIX_AVX2_CLONES_FLATTENED
void ScaleFrames(uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, double gain,
                 uint32_t* clip_count) {
  WithSampleKind(fmt, [&](auto kind) {
    constexpr SampleKind K = decltype(kind)::value;
    if (fmt.nChannels == 2) {
      ScaleFramesAs<K, true>(chunk, bytes, fmt, gain, clip_count);
    } else {
      ScaleFramesAs<K, false>(chunk, bytes, fmt, gain, clip_count);
    }
  });
}

}  // namespace sondrix
