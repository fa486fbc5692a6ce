// The gain pass of loudness normalisation: the integrated loudness and true
// peak of the blocks of a file taken as one programme, and the gain that
// brings it to the target.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

struct LoudnessGain {
  bool measurable = false;
  double integrated = 0.0;  // LUFS
  double true_peak = 0.0;   // dBTP, the louder channel
  double gain = 1.0;        // 1 when not measurable
};

LoudnessGain MeasureLoudnessGain(FileHandle in, const WavFormat& fmt,
                                 const std::vector<uint64_t>& starts,
                                 const std::vector<uint64_t>& lengths, uint8_t* buffer,
                                 uint32_t buffer_size, bool show_progress, double target);

// The louder channel's true peak of a meter in dBTP.
class LoudnessMeter;
double TruePeakDb(const LoudnessMeter& meter);

}  // namespace sondrix
