// Hostile headers: broken size fields, odd bodies and mutated bytes. Whatever
// the bytes, the reader either refuses with one of its messages or returns a
// header that points at a real "data" tag and a format the engines can use,
// and a file and a stream of the same bytes give the same result.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "support/wav_builder.h"
#include "support/wave_header_reading.h"
#include "wav/data_length.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

using test::BuildWav;
using test::Le32At;
using test::ParsedHeader;
using test::ParseHeader;
using test::SetLe32;
using test::WavSpec;
using test::kAbnormal;
using test::kBadTag;
using test::kDamaged;
using test::kNoData;
using test::kNoFmt;
using test::kNoRiff;
using test::kNoWave;

bool Wraps(const std::string& e, const std::string& head, const std::string& tail) {
  return e.size() > head.size() + tail.size() && e.compare(0, head.size(), head) == 0 &&
         e.compare(e.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsReaderMessage(const std::string& e) {
  static const std::set<std::string> fixed = {kDamaged, kNoRiff, kNoWave, kNoFmt,
                                              kNoData, kBadTag, kAbnormal};
  // A refusal of a foreign format ends with the line on how to convert it.
  std::string how = e.substr(e.find('\n') + 1);
  const std::string first = e.substr(0, e.find('\n') + 1);
  const std::string range = "対応するサンプリング周波数は 8000 から 384000 hz です。\n";
  if (how.compare(0, range.size(), range) == 0) how = how.substr(range.size());
  const bool hint = how.find("sox in.wav") != std::string::npos;
  const bool first_ok = fixed.count(first) > 0 ||
                        Wraps(first, "指定されたサンプリング周波数(", " hz)には対応していません。\n") ||
                        Wraps(first, "指定されたフォーマット(", " bit)には対応していません。\n") ||
                        Wraps(first, "指定されたフォーマット(", " bit 浮動小数点)には対応していません。\n") ||
                        Wraps(first, "この形式のフォーマット(", ")には対応していません。\n");
  return first_ok && (how.empty() || hint);
}

// What every accepted header must satisfy, file or stream.
void ExpectSound(const std::string& bytes, bool seekable, const ParsedHeader& r) {
  if (!r.ok) {
    EXPECT_TRUE(IsReaderMessage(r.error)) << r.error;
    return;
  }
  ASSERT_GE(r.header_size, 8u);
  ASSERT_LE(r.header_size, bytes.size());
  EXPECT_EQ(bytes.compare(r.header_size - 8, 4, "data"), 0);
  const WavFormat& f = r.format;
  // A file holds no more than what follows, a stream what the size says; both
  // in whole frames.
  const int64_t left = seekable ? static_cast<int64_t>(bytes.size() - r.header_size) : -1;
  EXPECT_EQ(r.data_size, RealDataLength(Le32At(bytes, r.header_size - 4), left, f.nBlockAlign));
  if (seekable) {
    EXPECT_LE(r.data_size, bytes.size() - r.header_size);
  } else {
    EXPECT_EQ(r.stream_pos, r.header_size);
  }
  EXPECT_EQ(f.wFormatTag, 1);
  EXPECT_TRUE(f.nChannels == 1 || f.nChannels == 2);
  EXPECT_TRUE(f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
  EXPECT_EQ(f.nBlockAlign, f.nChannels * f.wBitsPerSample / 8);
  EXPECT_EQ(f.nAvgBytesPerSec, f.nSamplesPerSec * f.nBlockAlign);
  EXPECT_EQ(f.cbSize, 0);
}

// Both readings of the bytes are sound and agree; true when accepted.
bool ExpectSameAsFileAndStream(const std::string& bytes) {
  ParsedHeader file = ParseHeader(bytes, true);
  ParsedHeader stream = ParseHeader(bytes, false);
  ExpectSound(bytes, true, file);
  ExpectSound(bytes, false, stream);
  EXPECT_EQ(file.error, stream.error);
  EXPECT_EQ(file.header_size, stream.header_size);
  EXPECT_EQ(file.format.nSamplesPerSec, stream.format.nSamplesPerSec);
  EXPECT_EQ(file.format.nBlockAlign, stream.format.nBlockAlign);
  return file.ok;
}

struct Hostile {
  const char* name;
  std::string bytes;
  std::string file_error;    // empty: accepted
  std::string stream_error;  // empty: accepted
  uint32_t data_size;        // when accepted, read from a file
};

std::vector<Hostile> HostileCases() {
  const std::string canonical = BuildWav({}, std::string(64, '\x22'));
  auto with = [&](size_t at, uint32_t v) {
    std::string s = canonical;
    SetLe32(s, at, v);
    return s;
  };
  WavSpec body2;  // only the format tag
  body2.fmt_size = 2;
  WavSpec body64k;  // a real 65535-byte body: data stands far past offset 140
  body64k.fmt_size = 65535;
  std::string claimed64k = canonical;  // the length says 65535, the body is 16
  SetLe32(claimed64k, 16, 65535);
  std::string body_cut = canonical.substr(0, 30);  // ends inside the format body
  // "fmt " before the WAVE tag: WAVE must follow the RIFF size.
  const std::string longer = BuildWav({}, std::string(200, '\x22'));
  std::string fmt_first = "RIFF" + std::string(4, '\0') + longer.substr(12, 24) + "WAVE" +
                          longer.substr(36);
  const std::string rate0 = "指定されたサンプリング周波数(0 hz)には対応していません。\n"
                            "対応するサンプリング周波数は 8000 から 384000 hz です。\n";

  return {
      {"riff size 0", with(4, 0), "", "", 64},
      {"riff size 0xFFFFFFFF", with(4, 0xFFFFFFFFu), "", "", 64},
      {"data size 0", with(40, 0), "", "", 64},
      {"data size 0xFFFFFFFF", with(40, 0xFFFFFFFFu), "", "", 64},
      {"data size larger than the file", with(40, 100000), "", "", 64},
      {"fmt size 0xFFFFFFFF", with(16, 0xFFFFFFFFu), kDamaged, kDamaged, 0},
      {"fmt size 65535 on a short file", claimed64k, kDamaged, kDamaged, 0},
      {"fmt body of 2 bytes", BuildWav(body2, "abcd"), rate0, rate0, 0},
      {"fmt body of 65535 bytes", BuildWav(body64k, "abcd"), "", "", 4},
      {"file ends inside the fmt body", body_cut, kDamaged, kDamaged, 0},
      {"fmt before the WAVE tag", fmt_first, kNoWave, kNoWave, 0},
      {"all header, no samples", BuildWav({.data_size = 1000}, ""), "", "", 0},
      {"one byte", "R", kDamaged, kDamaged, 0},
      {"text on stdin", "hello, this is not audio at all\n", kNoRiff, kNoRiff, 0},
      {"mp3 frame", std::string("\xff\xfb\x90\x64\0\0\0\0\0\0", 10), kNoRiff, kNoRiff, 0},
      {"RIFF then zeros", "RIFF" + std::string(200, '\0'),
       "WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n",
       "WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n", 0},
  };
}

TEST(ReadWaveHeaderHostile, BrokenSizesAndBodies) {
  for (const Hostile& c : HostileCases()) {
    SCOPED_TRACE(c.name);
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(seekable ? "file" : "stream");
      const std::string& error = seekable ? c.file_error : c.stream_error;
      ParsedHeader r = ParseHeader(c.bytes, seekable);
      EXPECT_EQ(r.error, error);
      EXPECT_EQ(r.ok, error.empty());
      ExpectSound(c.bytes, seekable, r);
      if (r.ok && seekable) {
        EXPECT_EQ(r.data_size, c.data_size);
      }
    }
  }
}

// Every byte of a header with an extra chunk set to values that matter to
// the parser (tag letters, zero, 0xFF), and the file cut after it.
TEST(ReadWaveHeaderHostile, EveryByteMutated) {
  WavSpec layout;
  layout.chunks_before_data = {{"LIST", "INFOabcd"}};
  const std::string base = BuildWav(layout, std::string(32, '\x10'));
  size_t accepted = 0;
  for (size_t at = 0; at < base.size() - 32; ++at) {
    for (char v : {'\0', '\xff', 'd', 'W', 'f', 'a', 'R'}) {
      std::string m = base;
      m[at] = v;
      for (const std::string& bytes : {m, m.substr(0, at + 1)}) {
        SCOPED_TRACE(testing::Message() << "byte " << at << " = " << int(uint8_t(v)) << " of "
                                        << bytes.size());
        accepted += ExpectSameAsFileAndStream(bytes);
      }
    }
  }
  // Many mutations leave a readable header (riff size, LIST body, ...).
  EXPECT_GT(accepted, 0u);
}

// Random damage to the first bytes, with a fixed seed.
TEST(ReadWaveHeaderHostile, RandomDamage) {
  WavSpec layout;
  layout.fmt_size = 18;
  layout.chunks_before_data = {{"LIST", "INFOdata fmt WAVE"}};
  const std::string base = BuildWav(layout, std::string(64, '\x33'));
  uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(seed >> 33);
  };
  const char alphabet[] = {'\0', '\x01', '\x10', '\xff', 'R', 'I', 'F', 'W', 'A', 'V', 'E',
                           'f',  'm',    't',    ' ',    'd', 'a'};
  for (int iter = 0; iter < 20000; ++iter) {
    std::string m = base;
    const int changes = 1 + next() % 4;
    for (int k = 0; k < changes; ++k) {
      const size_t at = next() % 96;
      m[at] = next() % 2 ? alphabet[next() % sizeof alphabet] : static_cast<char>(next());
    }
    if (next() % 4 == 0) m.resize(next() % m.size());
    SCOPED_TRACE(testing::Message() << "iteration " << iter);
    ExpectSameAsFileAndStream(m);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace sondrix
