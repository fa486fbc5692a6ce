// WAV header reading and writing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/byte_reader.h"
#include "wav/wav_format.h"

namespace sondrix {

// Size of the header this program writes.
constexpr uint32_t kWaveHeaderSize = 44;

// Reads and validates the header of a file, or of standard input for the
// names "stdin" and "-". On success the stream (file or stdin) stands at the
// first data byte; the file is closed again here. On failure error receives
// the message (the reader prints nothing).
bool ReadWaveHeader(const std::string& name, WavFormat& format, uint32_t* data_size,
                    uint32_t* header_size, std::string* error);

// The same parse over any byte source. A seekable reader is treated as a
// file (each tag probe seeks to its offset, the header size is the offset of
// the data), a stream as standard input (every byte looked at is consumed and
// the header size is the count of bytes consumed).
bool ReadWaveHeaderFrom(ByteReader& reader, WavFormat& format, uint32_t* data_size,
                        uint32_t* header_size, std::string* error);

// Whether the engines can process the format's rate (8000, 11025, 22050,
// 32000, 44100 or 48000 Hz) and layout (mono or stereo, 8 or 16 bit). When
// not, error (if given) receives the message, the rate's first: the one a
// header with that format gets.
bool CheckProcessableFormat(const WavFormat& format, std::string* error);

// Writes the 44-byte header announcing data_size bytes: at offset 0 of a
// seekable output, at the current position of a pipe or terminal. False when
// the write fails.
bool WriteWaveHeader(FileHandle out, const WavFormat& format, uint32_t data_size);

}  // namespace sondrix
