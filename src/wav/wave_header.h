// WAV header reading and writing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/byte_reader.h"
#include "wav/wav_format.h"

namespace sondrix {

// Size of the classic header, the one of 8- and 16-bit PCM.
constexpr uint32_t kWaveHeaderSize = 44;

// Size of the header this program writes for the format: 44 bytes for 8- and
// 16-bit PCM, more for the wider and float formats (see WriteWaveHeader).
// With meta, its chunks come between the format and the data.
uint32_t WaveHeaderSize(const WavFormat& format, const WaveMetadata* meta = nullptr);

// Reads and validates the header of a file, or of standard input for the
// names "stdin" and "-". On success the stream (file or stdin) stands at the
// first data byte; the file is closed again here. On failure error receives
// the message (the reader prints nothing).
bool ReadWaveHeader(const std::string& name, WavFormat& format, uint64_t* data_size,
                    uint32_t* header_size, std::string* error,
                    WaveHeaderDetails* details = nullptr);

// The same parse over any byte source, a file or a stream alike: the RIFF
// chunks are walked from byte 12, each passed over by its size (a stream reads
// and drops them), to the "fmt " chunk and then the "data" chunk. The header
// size is the offset of the first sample byte, where a stream then stands.
// The data size is the length the input really holds (see RealDataLength):
// a placeholder or a size past the end of a file gives the rest of the file.
// details, when given, receives how the header stated the format.
bool ReadWaveHeaderFrom(ByteReader& reader, WavFormat& format, uint64_t* data_size,
                        uint32_t* header_size, std::string* error,
                        WaveHeaderDetails* details = nullptr);

// Writes the header announcing data_size bytes: the classic 44 bytes for 8-
// and 16-bit PCM; WAVE_FORMAT_EXTENSIBLE for 24- and 32-bit integers; tag 3
// with a "fact" chunk for float. At offset 0 of a
// seekable output, at the current position of a pipe or terminal. False when
// the write fails.
// The RIFF size counts the pad byte of an odd data chunk.
bool WriteWaveHeader(FileHandle out, const WavFormat& format, uint64_t data_size,
                     const WaveMetadata* meta = nullptr);

// Whether the RIFF size of this header with data_size bytes (and the pad
// byte of an odd size) passes 32 bits: then only RF64 can hold them.
bool PassesRiffLimit(const WavFormat& format, uint64_t data_size, const WaveMetadata* meta = nullptr);

// The most whole frames' bytes a RIFF header of this kind can announce.
uint64_t LargestRiffData(const WavFormat& format, const WaveMetadata* meta = nullptr);

// The pad byte behind a data chunk of data_size bytes when that is odd, at
// the output's current position (nothing for an even size). False when the
// write fails.
bool WriteDataPad(FileHandle out, uint64_t data_size);

}  // namespace sondrix
