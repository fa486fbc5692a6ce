// Linear fade-in and fade-out of a finished WAV file, in place.
#pragma once

#include <cstdint>
#include <string>

#include "wav/wav_format.h"

namespace sondrix {

// Fades the data [data_start, data_start + data_length) of the file: the first
// fade_in_bytes rise from 0, the last fade_out_bytes fall to block align / G.
// 1 when done or nothing to do, 0 when the file cannot be opened or rewritten.
int ApplyFades(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length, uint64_t fade_in_bytes,
               uint64_t fade_out_bytes);

}  // namespace sondrix
