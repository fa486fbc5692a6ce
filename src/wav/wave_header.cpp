#include "wav/wave_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/message.h"
#include "wav/data_length.h"
#include "wav/format_body.h"
#include "wav/unfinished_output.h"

namespace sondrix {
namespace {

constexpr const char* kOpenFailed = N_("ファイルをオープン出来ません\n");
constexpr const char* kNoRiff = N_("識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n");
constexpr const char* kNoWave = N_("WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n");
constexpr const char* kNoFmt = N_("フォーマットチャンクが見つかりません。データが壊れています。\n");
constexpr const char* kNoData = N_("Wave データが見つかりません。データが破壊されています。\n");
constexpr const char* kDamaged = N_("ヘッダが破損しています。\n");

// The caller prints the error text: it is made in the message language.
bool Fail(std::string* error, const char* japanese) {
  if (error) *error = Translate(japanese);
  return false;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v));
  PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// After a chunk of odd size comes its pad byte, a zero. Some writers leave it
// out; then that byte is already the first of the next chunk's id, which is
// never zero, and is kept for it. The same on a file and on a stream.
struct ChunkWalk {
  ByteReader& reader;
  int carried = -1;  // a byte read as pad that starts the next chunk

  bool ReadChunkHeader(uint8_t* header) {
    size_t at = 0;
    if (carried >= 0) header[at++] = static_cast<uint8_t>(carried);
    carried = -1;
    return reader.Read(header + at, 8 - at) == 8 - at;
  }
  // Passes over the pad byte of a body of odd size; false when the input
  // ends there.
  bool PassPad(uint32_t size) {
    if ((size & 1u) == 0) return true;
    uint8_t pad;
    if (reader.Read(&pad, 1) != 1) return false;
    if (pad != 0) carried = pad;
    return true;
  }
};

// Reads the body of the "fmt " chunk and checks it; the walk then stands
// behind the chunk.
bool ReadFormatChunk(ChunkWalk& walk, uint32_t size, WavFormat& format, std::string* error) {
  uint8_t body[kFormatBodyLooked] = {};
  const uint32_t keep = std::min(size, kFormatBodyLooked);
  if (walk.reader.Read(body, keep) != keep || !walk.reader.Skip(size - keep)) {
    return Fail(error, kDamaged);
  }
  if (!ParseFormatBody(body, size, format, error)) return false;
  // Without a pad byte no data chunk follows: that shows as its absence.
  walk.PassPad(size);
  return true;
}

}  // namespace

bool ReadWaveHeaderFrom(ByteReader& reader, WavFormat& format, uint32_t* data_size,
                        uint32_t* header_size, std::string* error) {
  uint8_t word[8];
  // A source too short for the first eight bytes is a damaged header, not a
  // foreign file.
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  if (std::memcmp(word, "RIFF", 4) != 0) return Fail(error, kNoRiff);
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);  // RIFF size: often a placeholder
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  if (std::memcmp(word, "WAVE", 4) != 0) return Fail(error, kNoWave);

  // The chunks in order, each passed over by its size, until "data": the same
  // walk on a file and on a stream, which reads and drops what it skips.
  ChunkWalk walk{reader};
  uint64_t at = 12;
  bool have_format = false;
  for (;;) {
    if (!walk.ReadChunkHeader(word)) return Fail(error, kDamaged);
    const uint32_t size = Le32(word + 4);
    at += 8;
    if (std::memcmp(word, "data", 4) == 0) {
      // The samples cannot come before the format that describes them (a
      // stream cannot go back for it).
      if (!have_format) return Fail(error, kNoFmt);
      // 32 bits must describe where the samples start.
      if (at > UINT32_MAX) return Fail(error, kDamaged);
      if (data_size) *data_size = RealDataLength(size, reader.Remaining(), format.nBlockAlign);
      if (header_size) *header_size = static_cast<uint32_t>(at);
      return true;
    }
    if (!have_format && std::memcmp(word, "fmt ", 4) == 0) {
      if (!ReadFormatChunk(walk, size, format, error)) return false;
      have_format = true;
    } else if (!reader.Skip(size) || !walk.PassPad(size)) {
      // A chunk that runs past the end: what has not been seen is missing.
      return Fail(error, have_format ? kNoData : kNoFmt);
    }
    at += size + ((size & 1u) && walk.carried < 0 ? 1u : 0u);
  }
}

bool ReadWaveHeader(const std::string& name, WavFormat& format, uint32_t* data_size,
                    uint32_t* header_size, std::string* error) {
  if (name == "stdin" || name == "-") {
    FileByteReader in(StdinHandle(), false);
    return ReadWaveHeaderFrom(in, format, data_size, header_size, error);
  }
  FileHandle file = OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) return Fail(error, kOpenFailed);
  FileByteReader in(file, true);
  bool ok = ReadWaveHeaderFrom(in, format, data_size, header_size, error);
  if (!ok && in.Unreadable()) Fail(error, kOpenFailed);
  CloseFile(file);
  return ok;
}

bool WriteWaveHeader(FileHandle out, const WavFormat& format, uint32_t data_size) {
  // A pipe takes the header where it stands; anything else is rewound, and a
  // terminal, which cannot seek, gets it at the current position.
  if (!IsPipe(out)) SeekFile(out, 0, SeekFrom::kStart);
  uint8_t h[kWaveHeaderSize];
  std::memcpy(h, "RIFF", 4);
  const uint64_t riff = uint64_t{data_size} + 36 + (data_size & 1u);
  PutLe32(h + 4, riff < UINT32_MAX ? static_cast<uint32_t>(riff) : UINT32_MAX);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, format.wFormatTag);
  PutLe16(h + 22, format.nChannels);
  PutLe32(h + 24, format.nSamplesPerSec);
  PutLe32(h + 28, format.nAvgBytesPerSec);
  PutLe16(h + 32, format.nBlockAlign);
  PutLe16(h + 34, format.wBitsPerSample);
  std::memcpy(h + 36, "data", 4);
  PutLe32(h + 40, data_size);
  return WriteAll(out, h, sizeof h);
}

bool WriteDataPad(FileHandle out, uint64_t data_size) {
  if ((data_size & 1u) == 0) return true;
  const uint8_t pad = 0;
  OutputWriteLock hold(out);
  return WriteAll(out, &pad, 1);
}

}  // namespace sondrix
