// The silence block of the information run: the noise floor and the sound
// level as the silence detector sees them, a level between them ready to
// paste, and what to add when a DC offset or hum holds the floor up.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "levels/info_report.h"
#include "wav/wav_format.h"

namespace sondrix {

// Floor and sound level of a recording from the peaks of its short windows
// (magnitudes on any one scale): the windows split at the geometric middle
// of their 5th and 95th percentiles; the floor is the 99th percentile of the
// quiet ones (a rare click above it does not count), the sound level the
// median of the loud ones. Both 0 without windows.
struct FloorAndSound {
  double floor = 0.0;
  double sound = 0.0;
};
FloorAndSound MeasureFloorAndSound(std::vector<double> peaks);

// input: the file's name, for the pipe the block may suggest.
std::unique_ptr<InfoTopic> MakeSilenceTopic(const WavFormat& fmt, const std::string& input);

}  // namespace sondrix
