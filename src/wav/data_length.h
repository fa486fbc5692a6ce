// How long the data of a WAV input really is, and the size a stream header
// states when the length is not known.
#pragma once

#include <cstdint>

namespace sondrix {

// A data size that stands for "unknown": 0 and the placeholders that tools
// writing to a pipe put there (ffmpeg 0xFFFFFFFF, sox 0x7ffff000, arecord
// 0x80000000, and ours, the largest whole-frame size).
bool IsUnknownDataSize(uint64_t size);

// The data length of an input: the data chunk's size, or the bytes really left
// behind the data start when they are fewer or the size is a placeholder;
// down to whole frames, past 4 GB too. When the bytes left are not known (bytes_left < 0, a
// pipe) a placeholder gives UnknownLengthDataSize: read to the end.
uint64_t RealDataLength(uint64_t chunk_size, int64_t bytes_left, uint32_t block_align);

// The size a stream header announces for data of unknown length: the largest
// even whole number of frames whose RIFF size (data + 36) still fits.
uint32_t UnknownLengthDataSize(uint32_t block_align);

}  // namespace sondrix
