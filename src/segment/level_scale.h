// Silence levels written in dB relative to full scale, and their place on a
// file's own sample scale. The one place that knows what full scale is for
// a format, so every caller converts the same way.
#pragma once

#include "wav/wav_format.h"

namespace sondrix {

// The range a level in dB is held to: below it a level reads every sample
// as sound on a 16-bit file, above it every pause as sound.
constexpr double kLowestLevelDb = -100.0;
constexpr double kHighestLevelDb = -6.0;

// The magnitude on the format's sample scale (what the silence detector
// compares) of a level in dBFS, and back.
double DbfsToSampleLevel(double dbfs, const WavFormat& format);
double SampleLevelToDbfs(double level, const WavFormat& format);

}  // namespace sondrix
