// Sizes on the output side: the resampler's rates, fade lengths and the
// silence added at both ends, all in whole output frames.
#include <cstdint>

#include "platform/message.h"
#include "rates/resample_frames.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"
#include "wav/wav_format.h"

namespace sondrix {
namespace {

// Settles the output rate and turns durations in seconds into byte counts at that rate.
// CheckTargetRate must run first, because it decides whether a requested rate switches the
// resampler on. WrittenFormat then predicts the final format even while OutFormat still has the
// old rate. DeriveResampler later stores that rate in OutFormat, and the prediction stays the
// same. Fades and added silence both get their sizes from WrittenBytes.
uint32_t OutputBytes(double seconds) { return WrittenBytes(g_Settings, seconds); }

}  // namespace

uint32_t ResampleTargetRate(const RunSettings& s) {
  return s.nRateTarget ? s.nRateTarget : kResampleTargetRate;
}

WavFormat WrittenFormat(const RunSettings& s) {
  if (!s.bResample) return s.OutFormat;
  return WithLayout(s.OutFormat, s.OutFormat.nChannels, ResampleTargetRate(s));
}

bool CheckTargetRate() {
  RunSettings& s = g_Settings;
  if (s.nRateTarget == 0) return true;
  if (s.bResample) {
    Error("-rate と -rsmp は同時に指定できません\n");
    return false;
  }
  // At the input's own rate there is nothing to convert.
  if (s.nRateTarget == s.OutFormat.nSamplesPerSec) {
    // Clearing the request leaves bResample false, so the run goes on as if no rate had been
    // given.
    s.nRateTarget = 0;
    return true;
  }
  s.bResample = true;
  return true;
}

uint32_t WrittenBytes(const RunSettings& s, double seconds) {
  const WavFormat f = WrittenFormat(s);
  // The cast drops a partial frame before the block size is applied, so the result is always whole
  // frames: 0.0001 s at 44100 Hz is 4.41 frames, and with 4-byte frames gives 16 bytes.
  return static_cast<uint32_t>(f.nSamplesPerSec * seconds) * f.nBlockAlign;
}

void DeriveResampler() {
  RunSettings& s = g_Settings;
  if (!s.bResample) return;
  Message("リサンプリング ");
  const uint32_t target = ResampleTargetRate(s);
  Message("%d -> %d\n", static_cast<int>(s.OutFormat.nSamplesPerSec), static_cast<int>(target));
  // The source rate is saved before OutFormat is overwritten below; 44100 to 48000 gives a ratio
  // of about 1.088.
  s.nResampleSourceRate = s.OutFormat.nSamplesPerSec;
  s.nResampleTargetRate = target;
  s.dResampleRatio = static_cast<double>(target) / s.nResampleSourceRate;
  s.OutFormat = WithLayout(s.OutFormat, s.OutFormat.nChannels, target);
}

bool DeriveFades() {
  RunSettings& s = g_Settings;
  // Cleared first, so the early return for streams leaves no fade behind.
  s.nFadeInBytes = 0;
  s.nFadeOutBytes = 0;
  // Fades are applied in place to a finished file; a stream cannot be rewritten.
  if (s.bStdout) {
    if (s.dFadeIn > 0 || s.dFadeOut > 0) Warning("出力がファイルではないため、フェードを行いません\n");
    return true;
  }
  if (s.dFadeIn > 0) {
    s.nFadeInBytes = OutputBytes(s.dFadeIn);
    Message("フェードイン時間-> %f 秒\n", s.dFadeIn);
  }
  if (s.dFadeOut > 0) {
    s.nFadeOutBytes = OutputBytes(s.dFadeOut);
    Message("フェードアウト時間-> %f 秒\n", s.dFadeOut);
  }
  const uint64_t limit = SameFramesIn(s.nTotalBytes, s.InFormat, s.OutFormat);
  if (s.nFadeInBytes > limit) {
    Error("フェードインの時間が演奏時間を越えています\n");
    return false;
  }
  if (s.nFadeOutBytes > limit) {
    Error("フェードアウトの時間が演奏時間を越えています\n");
    return false;
  }
  return true;
}

void DeriveAddedSilence() {
  RunSettings& s = g_Settings;
  if (s.dAddSpcHead > 0 || s.dAddSpcTail > 0) {
    Message("無音部付加: (前) %f 秒 (後) %f 秒\n", s.dAddSpcHead, s.dAddSpcTail);
  }
  s.nAddSpcHeadBytes = OutputBytes(s.dAddSpcHead);
  s.nAddSpcTailBytes = OutputBytes(s.dAddSpcTail);
}

}  // namespace sondrix
