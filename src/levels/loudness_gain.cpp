/*
 * Runs the given ranges of a file through a single LoudnessMeter and turns its integrated loudness
 * into a linear gain. WalkData delivers the chunks, FramesToUnit converts them into a shared
 * scratch buffer, and the results are read once all ranges are in.
 */
#include "levels/loudness_gain.h"

#include <cmath>

#include "levels/frame_access.h"
#include "levels/level_analysis.h"
#include "levels/loudness_meter.h"

namespace sondrix {

double TruePeakDb(const LoudnessMeter& meter) {
  double peak = 0.0;
  for (unsigned c = 0; c < meter.Channels(); ++c)
    peak = meter.TruePeak(c) > peak ? meter.TruePeak(c) : peak;
  // A peak of 0 gives minus infinity.
  return 20.0 * std::log10(peak);
}

LoudnessGain MeasureLoudnessGain(FileHandle in, const WavFormat& fmt,
                                 const std::vector<uint64_t>& starts,
                                 const std::vector<uint64_t>& lengths, uint8_t* buffer,
                                 uint32_t buffer_size, bool show_progress, double target) {
  LoudnessMeter meter(fmt.nSamplesPerSec, fmt.nChannels);
  const uint32_t align = fmt.nBlockAlign ? fmt.nBlockAlign : 1;
  std::vector<double> unit((static_cast<size_t>(buffer_size) / align + 1) * fmt.nChannels);
  // The blocks follow each other in the output: one programme.
  for (size_t i = 0; i < starts.size(); ++i) {
    WalkData(in, fmt, starts[i], lengths[i], buffer, buffer_size, show_progress,
             [&](const uint8_t* chunk, uint32_t bytes) {
               meter.Add(unit.data(), FramesToUnit(chunk, bytes, fmt, unit.data()));
             });
  }
  LoudnessGain g;
  g.measurable = meter.Measurable();
  g.integrated = meter.Integrated();
  g.true_peak = TruePeakDb(meter);
  // A target of -23 with -17 measured gives 10^(-6/20), about 0.5. Without a finite loudness the
  // gain keeps its default of 1.
  if (g.measurable) g.gain = std::pow(10.0, (target - g.integrated) / 20.0);
  return g;
}

}  // namespace sondrix
