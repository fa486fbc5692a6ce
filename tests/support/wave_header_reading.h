// The header reader's messages, and the reader run over bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wav/wave_header.h"

namespace sondrix::test {

inline const std::string kDamaged = "ヘッダが破損しています。\n";
inline const std::string kNoRiff = "識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n";
inline const std::string kNoWave = "WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n";
inline const std::string kNoFmt = "フォーマットチャンクが見つかりません。データが壊れています。\n";
inline const std::string kNoData = "Wave データが見つかりません。データが破壊されています。\n";
inline const std::string kAbnormal = "フォーマットが異常です。\n";
inline const std::string kBadTag = "この形式のフォーマットには対応していません。\n";

struct ParsedHeader {
  bool ok = false;
  WavFormat format;
  uint64_t data_size = 0;
  uint32_t header_size = 0;
  std::string error;
  size_t stream_pos = 0;  // where a stream reader stands afterwards
  WaveHeaderDetails details;
};

// Reads the header of bytes as from a file (seekable) or from a stream.
inline ParsedHeader ParseHeader(const std::string& bytes, bool seekable) {
  ParsedHeader r;
  MemoryByteReader reader(bytes.data(), bytes.size(), seekable);
  r.ok = ReadWaveHeaderFrom(reader, r.format, &r.data_size, &r.header_size, &r.error, &r.details);
  r.stream_pos = reader.Position();
  return r;
}

}  // namespace sondrix::test
