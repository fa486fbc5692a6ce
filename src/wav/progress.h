// The one-line progress display ("\r" at the start, no line feed at the end).
#pragma once

#include <cstdint>
#include <string>

#include "wav/wav_format.h"

namespace sondrix {

// done: bytes written so far; total: the input bytes of the run, in the
// input's format (their frames take other bytes in the output's: half with
// the mono mix-down, more or fewer with -bits); rate_ratio: output frames per input frame. With
// countdown only the remaining percent of countdown_total is shown. With
// file_size the size of out_file_name (the file a pipe command writes) is
// added when it exists; with saturation and sat_count > 0 the -vol advice.
void ShowProgress(const WavFormat& format, const std::string& out_file_name, bool file_size,
                  bool countdown, bool saturation, const WavFormat& input, uint64_t done,
                  uint64_t countdown_total, uint64_t total, double rate_ratio, uint32_t sat_count,
                  double volume, double min_gain_ratio);

}  // namespace sondrix
