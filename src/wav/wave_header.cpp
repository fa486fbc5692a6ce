#include "wav/wave_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/message.h"

namespace sondrix {
namespace {

// Every tag must start below this offset; the searches look at raw bytes.
constexpr uint32_t kTagWindow = 140;
// The record keeps this much of a longer format body.
constexpr uint32_t kFormatBodySize = 18;

constexpr const char* kOpenFailed = N_("ファイルをオープン出来ません\n");
constexpr const char* kNoRiff = N_("識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n");
constexpr const char* kNoWave = N_("WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n");
constexpr const char* kNoFmt = N_("フォーマットチャンクが見つかりません。データが壊れています。\n");
constexpr const char* kBadTag = N_("この形式のフォーマットには対応していません。\n");
constexpr const char* kBadRate = N_("指定されたサンプリング周波数(%d hz)には対応していません。\n");
constexpr const char* kBadLayout = N_("指定されたフォーマット(%d channel,%d bit)には対応していません。\n");
constexpr const char* kAbnormal = N_("フォーマットが異常です。\n");
constexpr const char* kNoData = N_("Wave データが見つかりません。データが破壊されています。\n");
constexpr const char* kDamaged = N_("ヘッダが破損しています。\n");

// The caller prints the error text: it is made in the message language.
bool Fail(std::string* error, const char* japanese) {
  if (error) *error = Translate(japanese);
  return false;
}

bool FailWith(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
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

// Probes offsets from..139 for the tag. A file is re-read at each offset; on
// a stream each probe eats the next byte and a first-letter match three more,
// while the probe offset still advances by one. Fails with `missing` when no
// offset holds the tag, with the damaged-header message when the bytes run out.
bool FindTag(ByteReader& reader, const char* tag, uint32_t from, uint64_t& consumed,
             uint32_t& found_at, const char* missing, std::string* error) {
  for (uint32_t p = from; p < kTagWindow; ++p) {
    if (reader.CanSeek() && !reader.SeekTo(p)) return Fail(error, kDamaged);
    uint8_t first;
    if (reader.Read(&first, 1) != 1) return Fail(error, kDamaged);
    consumed += 1;
    if (first != static_cast<uint8_t>(tag[0])) continue;
    uint8_t rest[3];
    if (reader.Read(rest, 3) != 3) return Fail(error, kDamaged);
    consumed += 3;
    if (std::memcmp(rest, tag + 1, 3) == 0) {
      found_at = p;
      return true;
    }
  }
  return Fail(error, missing);
}

}  // namespace

bool CheckProcessableFormat(const WavFormat& format, std::string* error) {
  char text[256];
  switch (format.nSamplesPerSec) {
    case 8000: case 11025: case 22050: case 32000: case 44100: case 48000: break;
    default:
      std::snprintf(text, sizeof text, Translate(kBadRate), static_cast<int>(format.nSamplesPerSec));
      return FailWith(error, text);
  }
  if ((format.nChannels != 1 && format.nChannels != 2) ||
      (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)) {
    std::snprintf(text, sizeof text, Translate(kBadLayout), format.nChannels, format.wBitsPerSample);
    return FailWith(error, text);
  }
  return true;
}

bool ReadWaveHeaderFrom(ByteReader& reader, WavFormat& format, uint32_t* data_size,
                        uint32_t* header_size, std::string* error) {
  uint8_t word[4];
  // A source too short for the first eight bytes is a damaged header, not a
  // foreign file.
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  if (std::memcmp(word, "RIFF", 4) != 0) return Fail(error, kNoRiff);
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);  // RIFF size: unused
  uint64_t consumed = 8;

  uint32_t wave_at = 0;
  if (!FindTag(reader, "WAVE", 8, consumed, wave_at, kNoWave, error)) return false;

  uint32_t fmt_at = 0;
  if (!FindTag(reader, "fmt ", wave_at, consumed, fmt_at, kNoFmt, error)) return false;
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  const uint32_t body_size = Le32(word);
  consumed += 4;

  // A short body leaves the rest of the record zero; a long one keeps its
  // first 18 bytes and passes over the rest.
  uint8_t body[kFormatBodySize] = {};
  const uint32_t keep = std::min(body_size, kFormatBodySize);
  if (reader.Read(body, keep) != keep) return Fail(error, kDamaged);
  if (body_size > keep && !reader.Skip(body_size - keep)) return Fail(error, kDamaged);
  consumed += body_size;

  format = WavFormat();
  format.wFormatTag = Le16(body);
  format.nChannels = Le16(body + 2);
  format.nSamplesPerSec = Le32(body + 4);
  format.nAvgBytesPerSec = Le32(body + 8);
  format.nBlockAlign = Le16(body + 12);
  format.wBitsPerSample = Le16(body + 14);
  format.cbSize = 0;

  if (format.wFormatTag != 1) return Fail(error, kBadTag);
  if (!CheckProcessableFormat(format, error)) return false;
  const WavFormat expected =
      MakeWavFormat(format.nChannels, format.nSamplesPerSec, format.wBitsPerSample);
  if (format.nAvgBytesPerSec != expected.nAvgBytesPerSec) return Fail(error, kAbnormal);
  // The block align field is not trusted: the engines divide by it and need
  // whole frames of 1, 2 or 4 bytes, so the record carries the one that
  // channels and bits imply.
  format.nBlockAlign = expected.nBlockAlign;

  uint32_t data_at = 0;
  if (!FindTag(reader, "data", wave_at, consumed, data_at, kNoData, error)) return false;
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  consumed += 4;
  if (data_size) *data_size = Le32(word);

  uint64_t first_sample = reader.CanSeek() ? static_cast<uint64_t>(data_at) + 8 : consumed;
  // A stream whose format body claimed gigabytes cannot be described by a
  // 32-bit offset.
  if (first_sample > UINT32_MAX) return Fail(error, kDamaged);
  if (header_size) *header_size = static_cast<uint32_t>(first_sample);
  return true;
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
  PutLe32(h + 4, data_size + 36);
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

}  // namespace sondrix
