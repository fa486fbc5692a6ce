// Level measurements over a byte range of a WAV file, and the level report
// of an information run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

// Largest absolute frame value of both channels over [start, start+length),
// limited to full scale (a lone -32768 counts as 32767).
int PeakSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress);

// The larger channel's average absolute value (rms false) or RMS value over
// the range. An empty range (no whole frame) gives 0.
double LevelSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
                   uint8_t* buffer, uint32_t buffer_size, bool rms, bool show_progress);

// Prints peak, average and RMS of the data; 0 when the file cannot be opened.
int LevelReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                uint32_t data_start, uint32_t data_length);

}  // namespace sondrix
