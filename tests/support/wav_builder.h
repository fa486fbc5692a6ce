// WAV fixtures made in code, and a reader for what sondrix writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sondrix::test {

// A header variant: every field can be overridden to build broken files.
struct WavSpec {
  uint16_t format_tag = 1;
  uint16_t channels = 2;
  uint32_t rate = 44100;
  uint16_t bits = 16;
  int64_t byte_rate = -1;     // -1: derived
  int32_t block_align = -1;   // -1: derived
  uint32_t fmt_size = 16;     // size field of the fmt chunk; extra body bytes are zero
  int64_t riff_size = -1;     // -1: derived
  int64_t data_size = -1;     // -1: the real data length
  std::string fmt_extension;  // body bytes after the first 16 (cut or padded to fmt_size)
  std::vector<std::pair<std::string, std::string>> chunks_before_data;  // e.g. {"LIST", "..."}
  std::vector<std::pair<std::string, std::string>> chunks_after_data;   // behind the pad byte
};

// A WAVE_FORMAT_EXTENSIBLE header: cbSize 22, the valid bits, a channel mask
// and the subformat GUID whose first two bytes are subformat_tag (1: PCM).
WavSpec ExtensibleSpec(uint16_t channels, uint16_t bits, uint16_t valid_bits,
                       uint16_t subformat_tag = 1);

// The canonical layout with extra chunks, or with another data size field.
WavSpec WithChunks(std::vector<std::pair<std::string, std::string>> before,
                   std::vector<std::pair<std::string, std::string>> after = {});
WavSpec WithDataSize(int64_t size);

// The whole file: header, chunks, data bytes.
std::string BuildWav(const WavSpec& layout, const std::string& data);

// Data bytes from 16-bit samples (interleaved) or 8-bit unsigned samples.
std::string Pcm16(const std::vector<int16_t>& samples);
std::string Pcm8(const std::vector<uint8_t>& samples);

// Data bytes of the 16-bit samples with their phase inverted (-v each).
std::string InvertedPcm16(const std::vector<int16_t>& samples);

// A sine tone as 16-bit interleaved PCM (all channels alike).
std::vector<int16_t> Sine16(double freq, double amplitude, uint32_t rate, size_t frames,
                            int channels);

// Stretches of a square wave (a period of 8 frames) at the given levels, a
// level of 0 being silence: a recording whose pauses the silence splits find.
// 16-bit interleaved PCM, all channels alike.
struct SquareBurst {
  double seconds;
  int16_t level;
};
std::vector<int16_t> SquareBursts(const std::vector<SquareBurst>& bursts, uint32_t rate, int channels);

// Three sounds (1.3 s, 2.1 s and 1.05 s), each followed by a pause (1.2 s,
// 0.7 s and 2.5 s): 8.85 s to split at its silences.
std::string ThreeSoundsWithPauses(uint32_t rate, int channels);

struct ParsedWav {
  bool ok = false;
  std::string error;
  uint16_t format_tag = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0, byte_rate = 0, riff_size = 0, data_size = 0;
  std::string data;  // the data chunk's bytes (as many as the file holds)
};

// Parses a canonical 44-byte-header file or any file with fmt and data chunks.
ParsedWav ParseWav(const std::string& bytes);

// The little-endian 32-bit field at offset at of a file's bytes, and the same
// field overwritten (to break a header on purpose).
uint32_t Le32At(const std::string& bytes, size_t at);
void SetLe32(std::string& bytes, size_t at, uint32_t v);

// 16-bit samples of data bytes.
std::vector<int16_t> Samples16(const std::string& data);

}  // namespace sondrix::test
