// What a normalisation reached: the output's level measured from the frames
// as they are written, the report of it, and the line that says when the
// limiter or clipping kept the output from its target.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "levels/level_analysis.h"
#include "levels/loudness_meter.h"
#include "wav/wav_format.h"

namespace sondrix {

class NormaliseOutcome {
 public:
  // mode as the copy engine's; total_bytes: the data bytes of the output;
  // chunk_bytes: the largest chunk that will be added.
  NormaliseOutcome(uint16_t mode, const WavFormat& fmt, uint64_t total_bytes, uint32_t chunk_bytes);
  // Whether the mode has a target to measure against.
  static bool Measures(uint16_t mode);
  void AddChunk(const uint8_t* chunk, uint32_t bytes);
  // The loudness mode's integrated loudness so far (LUFS).
  double Integrated() const { return loudness_ ? loudness_->Integrated() : 0.0; }
  // target: dB or LUFS as the mode; ceiling: the limiter's (dB, or dBTP for
  // loudness).
  void Report(double target, double ceiling, uint32_t limiter_count, uint32_t clip_count);

 private:
  uint16_t mode_;
  WavFormat fmt_;
  LevelFigures levels_;
  std::unique_ptr<LoudnessMeter> loudness_;
  std::vector<double> unit_;
};

}  // namespace sondrix
