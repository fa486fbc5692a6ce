// The second file of -mixfile, mixed into every fill of the filter engine.
#pragma once

#include <cstdint>
#include <string>

#include "wav/wav_format.h"

namespace sondrix {

// Opens the mixing file, which must have the channels and rate of the
// samples it is mixed into (the caller passes that format: the output's
// channels and sample format at the input's rate, since mixing happens before
// resampling); another sample format is converted. Allocates its block
// buffer of block_size + 1024 bytes. False, with the message printed, on a
// bad header, other channels or another rate (both rates named) or a failed
// open.
bool OpenMixFile(const std::string& name, const WavFormat& format, uint32_t block_size);

// Mixes the next frames of the file into elements first .. first + frames - 1
// of the channel buffers: x = x * level1 + mix * level2. Frames past the end
// of the file are left as they are. False, with the message printed, when the
// file cannot be read.
bool MixFileBlock(double* channel0, double* channel1, uint32_t first, uint32_t frames,
                  double level1, double level2, const WavFormat& format);

// Where the next frames of the file will be read from (-1 when none is
// open), and the way back there: the adaptive training pass mixes the file
// too, and the real pass must start mixing from the same place again.
int64_t MixFilePosition();
void SetMixFilePosition(int64_t position);

// Closes the file and releases the buffer (nothing happens when none is open).
void CloseMixFile();

}  // namespace sondrix
