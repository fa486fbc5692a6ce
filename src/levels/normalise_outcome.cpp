#include "levels/normalise_outcome.h"

#include <cmath>
#include <string>

#include "levels/frame_access.h"
#include "levels/loudness_gain.h"
#include "levels/normalise_mode.h"
#include "levels/number_text.h"
#include "platform/message.h"

namespace sondrix {
namespace {

// How far below its target an output may end before the line says so: the
// last sample's truncation and the meter's resolution stay well inside it.
constexpr double kMissTolerance = 0.05;

std::string WithUnit(double v, const char* unit) { return FixedText(v, 0, 2) + " " + unit; }

}  // namespace

bool NormaliseOutcome::Measures(uint16_t mode) {
  return mode == NORM_PEAK_DB || mode == NORM_AVG_DB || mode == NORM_RMS_DB || mode == NORM_LUFS;
}

NormaliseOutcome::NormaliseOutcome(uint16_t mode, const WavFormat& fmt, uint64_t total_bytes,
                                   uint32_t chunk_bytes)
    : mode_(mode), fmt_(fmt), levels_(fmt, total_bytes, mode == NORM_PEAK_DB) {
  if (mode == NORM_LUFS) {
    loudness_ = std::make_unique<LoudnessMeter>(fmt.nSamplesPerSec, fmt.nChannels);
    const uint32_t align = fmt.nBlockAlign ? fmt.nBlockAlign : 1;
    unit_.assign((static_cast<size_t>(chunk_bytes) / align + 1) * fmt.nChannels, 0.0);
  }
}

void NormaliseOutcome::AddChunk(const uint8_t* chunk, uint32_t bytes) {
  if (loudness_) {
    loudness_->Add(unit_.data(), FramesToUnit(chunk, bytes, fmt_, unit_.data()));
  } else {
    levels_.AddChunk(chunk, bytes);
  }
}

void NormaliseOutcome::Report(double target, double ceiling, uint32_t limiter_count,
                              uint32_t clip_count) {
  double reached;
  const char* unit = "dB";
  const char* ceiling_unit = "dB";
  if (loudness_) {
    reached = loudness_->Integrated();
    Message("ラウドネスノーマライズ結果: 統合ラウドネス %s LUFS, トゥルーピーク %s dBTP\n",
            FixedText(reached, 0, 2).c_str(), FixedText(TruePeakDb(*loudness_), 0, 2).c_str());
    // Nothing measurable went in, so nothing had a target to reach.
    if (!std::isfinite(reached)) return;
    unit = "LUFS";
    ceiling_unit = "dBTP";
  } else if (mode_ == NORM_PEAK_DB) {
    reached = FormatLevelDb(levels_.Peak(), fmt_);
  } else {
    reached = FormatLevelDb(mode_ == NORM_RMS_DB ? levels_.Rms() : levels_.Average(), fmt_);
  }
  if (!(reached < target - kMissTolerance)) return;
  if (limiter_count > 0) {
    Warning("[報告] 目標 %s に届きませんでした (結果 %s): リミッタがピークを %s に抑えたため\n",
            WithUnit(target, unit).c_str(), WithUnit(reached, unit).c_str(),
            WithUnit(ceiling, ceiling_unit).c_str());
  } else if (clip_count > 0) {
    Warning("[報告] 目標 %s に届きませんでした (結果 %s): クリッピングのため\n",
            WithUnit(target, unit).c_str(), WithUnit(reached, unit).c_str());
  }
}

}  // namespace sondrix
