#include "wav/wave_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sstream>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/wav_builder.h"
#include "support/wave_header_reading.h"

namespace sondrix {
namespace {

using test::BuildWav;
using test::ParsedHeader;
using test::ParseHeader;
using test::WavSpec;
using test::WithChunks;
using test::WithDataSize;
using test::kAbnormal;
using test::kBadTag;
using test::kDamaged;
using test::kNoData;
using test::kNoFmt;
using test::kNoRiff;
using test::kNoWave;

// A run of 'x' spells no chunk tag, so a body made of it cannot be taken for a chunk.
std::string Filler(size_t n) { return std::string(n, 'x'); }

// Puts one LIST chunk between the format and the data, which moves the first sample by 8 +
// list_len, plus a pad byte when the length is odd: 30 gives 44 + 38 = 82, and 21 gives 44 + 30 =
// 74.
WavSpec WithList(size_t list_len, uint32_t fmt_size = 16) {
  WavSpec s;
  s.fmt_size = fmt_size;
  s.chunks_before_data = {{"LIST", Filler(list_len)}};
  return s;
}

// The advice line: what to give sox and ffmpeg, only what must change.
std::string HowTo(const std::string& sox, const std::string& ffmpeg) {
  return "変換すると読めます: sox in.wav " + sox + " out.wav または ffmpeg -i in.wav " + ffmpeg +
         " out.wav\n";
}
const std::string kHowToPcm = HowTo("-e signed-integer -b 16", "-c:a pcm_s16le");
const std::string kRateRange = "対応するサンプリング周波数は 8000 から 384000 hz です。\n";

// Gives the first line only. Callers add kHowToPcm where the reader is expected to give advice; a
// broken header with 0 bits gets the line alone.
std::string Layout(int channels, int bits) {
  return "指定されたフォーマット(" + std::to_string(channels) + " channel," + std::to_string(bits) +
         " bit)には対応していません。\n";
}
// Unlike Layout, this already ends with the conversion hint, so callers must not add it again.
std::string Tag(const std::string& what) {
  return "この形式のフォーマット(" + what + ")には対応していません。\n" + kHowToPcm;
}

// One row of the table, read once as a file and once as a stream. When error is set, the three
// numbers are not looked at and stand as 0.
struct HeaderCase {
  const char* name;
  std::string bytes;
  std::string error;     // the same for a file and a stream; empty: accepted
  uint32_t header_size;  // offset of the first sample byte
  uint32_t file_data;    // data length read from a file
  uint32_t stream_data;  // and from a pipe, which cannot know what follows (a
                         // placeholder becomes the largest size: read to the end)
};

// 100 data bytes (25 frames of 16-bit stereo) behind every kind of header.
std::vector<HeaderCase> HeaderCases() {
  const std::string data(100, '\x11');
  WavSpec mono22k;
  mono22k.channels = 1;
  mono22k.rate = 22050;
  WavSpec bad_rate = mono22k;
  bad_rate.byte_rate = 22050;
  WavSpec bits20;
  bits20.bits = 20;
  bits20.block_align = 6;
  WavSpec ch3;
  ch3.channels = 3;
  WavSpec rate400k;
  rate400k.rate = 400000;
  WavSpec alaw;
  alaw.format_tag = 6;
  WavSpec float16;
  float16.format_tag = 3;
  WavSpec short_body;  // only tag, channels and rate: the byte rate reads as 0
  short_body.fmt_size = 8;
  WavSpec empty_body;
  empty_body.fmt_size = 0;
  WavSpec long_body;  // e.g. a body with cbSize and extension bytes
  long_body.fmt_size = 40;
  WavSpec ext_short;  // the extensible tag without its extension
  ext_short.format_tag = 0xFFFE;
  ext_short.fmt_size = 18;
  // A body length of nearly 4 GB in front of a normal body.
  std::string huge_body = BuildWav({}, data);
  huge_body[17] = huge_body[18] = huge_body[19] = '\xff';
  // A "data" tag inside another chunk's body is no data chunk.
  WavSpec inner_data;
  inner_data.chunks_before_data = {{"LIST", std::string("ddata\x04\0\0\0", 9) + Filler(7)}};
  // The data chunk before the format chunk.
  std::string data_first = "RIFF" + std::string(4, '\0') + "WAVE" + "data" +
                           std::string("\x04\0\0\0", 4) + "abcd" + BuildWav({}, "").substr(12, 24);
  std::string no_wave = "RIFF" + std::string(4, '\0') + Filler(200);
  std::string no_fmt = "RIFF" + std::string(4, '\0') + "WAVE" + Filler(200);
  std::string riffx = BuildWav({}, data);
  riffx[3] = 'X';
  const std::string bext(602, '\0');
  std::string unpadded = BuildWav(WithChunks({{"LIST", Filler(7)}}), data);
  unpadded.erase(36 + 8 + 7, 1);
  std::string list_past_end = BuildWav(WithList(10), data);
  test::SetLe32(list_past_end, 40, 1000);

  return {
      {"canonical", BuildWav({}, data), "", 44, 100, 100},
      {"LIST before data", BuildWav(WithList(30), data), "", 82, 100, 100},
      {"LIST after data", BuildWav(WithChunks({}, {{"LIST", "INFOISFT" + Filler(9)}}), data), "",
       44, 100, 100},
      {"bext", BuildWav(WithChunks({{"bext", bext}}), data), "", 654, 100, 100},
      {"JUNK, fact, cue, id3 and an unknown id",
       BuildWav(WithChunks({{"JUNK", Filler(28)},
                            {"fact", std::string("\x19\0\0\0", 4)},
                            {"cue ", std::string(28, '\0')},
                            {"id3 ", "ID3" + Filler(7)},
                            {"abcd", Filler(3)}}),
                data),
       "", 44 + 36 + 12 + 36 + 18 + 12, 100, 100},
      {"odd chunk sizes with their pad bytes",
       BuildWav(WithChunks({{"LIST", Filler(7)}, {"JUNK", Filler(1)}}), data), "",
       44 + 16 + 10, 100, 100},
      {"odd chunk without its pad byte", unpadded, "", 44 + 15, 100, 100},
      {"data tag at 140", BuildWav(WithList(96), data), "", 148, 100, 100},
      {"data far past 140", BuildWav(WithList(2000), data), "", 2052, 100, 100},
      {"data tag inside a LIST body", BuildWav(inner_data, data), "", 68, 100, 100},
      {"long format body", BuildWav(long_body, data), "", 68, 100, 100},
      {"extensible PCM", BuildWav(test::ExtensibleSpec(2, 16, 16), data), "", 68, 100, 100},
      // Sizes that are placeholders or lies: a file knows what follows.
      {"data size 0", BuildWav(WithDataSize(0), data), "", 44, 100, 0xFFFFFFD8},
      {"data size 0xFFFFFFFF", BuildWav(WithDataSize(0xFFFFFFFF), data), "", 44, 100, 0xFFFFFFD8},
      {"data size 0x7ffff000", BuildWav(WithDataSize(0x7ffff000), data), "", 44, 100, 0xFFFFFFD8},
      {"data size 0x80000000", BuildWav(WithDataSize(0x80000000), data), "", 44, 100, 0xFFFFFFD8},
      {"data size past the end", BuildWav(WithDataSize(1000), data), "", 44, 100, 1000},
      {"data size not whole frames", BuildWav(WithDataSize(99), data), "", 44, 96, 96},
      {"data cut inside a frame", BuildWav({}, data.substr(0, 98)), "", 44, 96, 96},
      {"extensible 12 valid bits of 16", BuildWav(test::ExtensibleSpec(2, 16, 12), data), "", 68,
       100, 100},
      // Formats the engines do not take, named; the advice keeps what can be kept.
      {"A-law", BuildWav(alaw, data), Tag("フォーマットタグ 0x0006 A-law"), 0, 0, 0},
      {"extensible A-law", BuildWav(test::ExtensibleSpec(2, 16, 16, 6), data),
       Tag("WAVE_FORMAT_EXTENSIBLE, サブフォーマット 0x0006 A-law"), 0, 0, 0},
      {"extensible without its extension", BuildWav(ext_short, data),
       Tag("WAVE_FORMAT_EXTENSIBLE, 拡張部なし"), 0, 0, 0},
      {"extensible 20 valid bits of 16", BuildWav(test::ExtensibleSpec(1, 16, 20), data),
       "指定されたフォーマット(16 bit 中 有効 20 bit)には対応していません。\n" + kHowToPcm, 0, 0,
       0},
      {"bits 20", BuildWav(bits20, data), Layout(2, 20) + HowTo("-e signed-integer -b 24", "-c:a pcm_s24le"),
       0, 0, 0},
      {"float of 16 bits", BuildWav(float16, data),
       "指定されたフォーマット(2 channel,16 bit 浮動小数点)には対応していません。\n" +
           HowTo("-e floating-point -b 32", "-c:a pcm_f32le"),
       0, 0, 0},
      {"channels 3", BuildWav(ch3, data), Layout(3, 16) + HowTo("-c 2", "-ac 2"), 0, 0, 0},
      {"rate 400000", BuildWav(rate400k, data),
       "指定されたサンプリング周波数(400000 hz)には対応していません。\n" + kRateRange +
           HowTo("-r 384000", "-ar 384000"),
       0, 0, 0},
      // Broken headers keep their plain messages.
      {"wrong byte rate", BuildWav(bad_rate, data), kAbnormal, 0, 0, 0},
      {"short format body", BuildWav(short_body, data), Layout(2, 0), 0, 0, 0},
      {"empty format body", BuildWav(empty_body, data), kBadTag, 0, 0, 0},
      {"huge format body", huge_body, kDamaged, 0, 0, 0},
      {"data before the format", data_first, kNoFmt, 0, 0, 0},
      {"not RIFF", riffx, kNoRiff, 0, 0, 0},
      {"no WAVE", no_wave, kNoWave, 0, 0, 0},
      {"no fmt", no_fmt, kNoFmt, 0, 0, 0},
      {"no data: a chunk runs past the end", list_past_end, kNoData, 0, 0, 0},
      {"empty", "", kDamaged, 0, 0, 0},
      {"riff only", "RIFF\x24\0", kDamaged, 0, 0, 0},
  };
}

// Every row runs both ways with the same expected error and header size; only the data length may
// differ between file and stream.
TEST(ReadWaveHeader, EveryHeaderKindAsFileAndStream) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    for (bool seekable : {true, false}) {
      SCOPED_TRACE(seekable ? "file" : "stream");
      ParsedHeader r = ParseHeader(c.bytes, seekable);
      EXPECT_EQ(r.error, c.error);
      EXPECT_EQ(r.ok, c.error.empty());
      // A refused header has no results to compare.
      if (!r.ok) continue;
      EXPECT_EQ(r.header_size, c.header_size);
      EXPECT_EQ(r.data_size, seekable ? c.file_data : c.stream_data);
      EXPECT_EQ(r.format.wFormatTag, 1);
      // Every accepted row is 16-bit stereo. A row with another layout would need its own expected
      // frame size here.
      EXPECT_EQ(r.format.nBlockAlign, 4);
      // Uses the offset from the table and not the one returned, so it proves that the expected
      // offset itself points at the samples.
      EXPECT_EQ(c.bytes.substr(c.header_size, c.file_data), std::string(c.file_data, '\x11'));
      if (!seekable) {
        // The reader must not have consumed anything beyond the header, since a stream cannot be
        // wound back to the samples.
        EXPECT_EQ(r.stream_pos, c.header_size);
      }
    }
  }
}

TEST(ReadWaveHeader, FormatRecordOfEverySupportedLayout) {
  struct Samples {
    uint16_t tag, bits;
  };
  const Samples kinds[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}, {3, 64}};
  for (uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u, 192000u, 384000u}) {
    for (uint16_t channels : {1, 2}) {
      for (const Samples& k : kinds) {
        for (bool extensible : {false, true}) {
          WavSpec s = extensible ? test::ExtensibleSpec(channels, k.bits, k.bits, k.tag) : WavSpec();
          if (!extensible) s.format_tag = k.tag;
          s.rate = rate;
          s.channels = channels;
          s.bits = k.bits;
          SCOPED_TRACE(testing::Message() << rate << "/" << channels << "/" << k.tag << "/"
                                          << k.bits << "/" << extensible);
          ParsedHeader r = ParseHeader(BuildWav(s, std::string(48, '\0')), true);
          ASSERT_TRUE(r.ok) << r.error;
          EXPECT_EQ(r.format.wFormatTag, k.tag);
          EXPECT_EQ(r.format.nChannels, channels);
          EXPECT_EQ(r.format.nSamplesPerSec, rate);
          EXPECT_EQ(r.format.nAvgBytesPerSec, rate * channels * k.bits / 8);
          EXPECT_EQ(r.format.nBlockAlign, channels * k.bits / 8);
          EXPECT_EQ(r.format.wBitsPerSample, k.bits);
          EXPECT_EQ(r.format.cbSize, 0);
          EXPECT_EQ(r.data_size, 48u);
        }
      }
    }
  }
}

// Every rate from 8000 to 384000 Hz is read, odd ones too; outside, the
// refusal names the rate and the range, and the advice changes only it.
TEST(ReadWaveHeader, RatesInsideTheRangeAreReadOthersNamed) {
  for (uint32_t rate : {8000u, 11024u, 44101u, 88200u, 96000u, 176400u, 352800u, 384000u}) {
    WavSpec s;
    s.rate = rate;
    ParsedHeader r = ParseHeader(BuildWav(s, ""), true);
    EXPECT_TRUE(r.ok) << rate << ": " << r.error;
  }
  for (uint32_t rate : {7999u, 384001u, 705600u}) {
    WavSpec s;
    s.rate = rate;
    ParsedHeader r = ParseHeader(BuildWav(s, ""), true);
    EXPECT_FALSE(r.ok);
    const std::string to = rate < 8000 ? "8000" : "384000";
    EXPECT_EQ(r.error, "指定されたサンプリング周波数(" + std::to_string(rate) +
                           " hz)には対応していません。\n" + kRateRange +
                           HowTo("-r " + to, "-ar " + to));
  }
}

// The engines divide by the block align and need whole frames: a field that
// disagrees with channels x bits / 8 (or is 0) is accepted but replaced.
TEST(ReadWaveHeader, BlockAlignFieldIsReplacedByTheConsistentOne) {
  for (int32_t field : {0, 1, 3, 8, 65535}) {
    WavSpec s;  // 16-bit stereo: 4 bytes per frame
    s.block_align = field;
    ParsedHeader r = ParseHeader(BuildWav(s, std::string(16, '\0')), true);
    ASSERT_TRUE(r.ok) << field;
    EXPECT_EQ(r.format.nBlockAlign, 4) << field;
  }
}

// Every cut inside the 44-byte header is a damaged header, as a file and as
// a stream; the full header without samples is fine.
TEST(ReadWaveHeader, TruncatedAtEveryField) {
  const std::string whole = BuildWav({}, "");
  ASSERT_EQ(whole.size(), 44u);
  // Lengths run from 0 to 43. Cuts from 36 on leave the format complete and break only the data
  // chunk header, yet kDamaged is expected there as well, not kNoData.
  for (size_t len = 0; len < whole.size(); ++len) {
    for (bool seekable : {true, false}) {
      ParsedHeader r = ParseHeader(whole.substr(0, len), seekable);
      EXPECT_FALSE(r.ok) << len;
      EXPECT_EQ(r.error, kDamaged) << len << (seekable ? " file" : " stream");
    }
  }
  ParsedHeader r = ParseHeader(whole, false);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.header_size, 44u);
  EXPECT_EQ(r.data_size, 0xFFFFFFD8u);  // a size of 0 on a stream: read to its end
}

TEST(ReadWaveHeader, LongFormatBodyTruncatedInsideTheExtraBytes) {
  WavSpec s;
  s.fmt_size = 40;
  const std::string whole = BuildWav(s, "");
  // Cut inside the 22 extra body bytes: the skip runs out.
  for (bool seekable : {true, false}) {
    // The format body starts at 20 and claims 40 bytes. The cut keeps 30 of them, so the last 10
    // are missing.
    ParsedHeader r = ParseHeader(whole.substr(0, 20 + 30), seekable);
    EXPECT_EQ(r.error, kDamaged) << seekable;
  }
}

// ---- real files and standard input

class ReadWaveHeaderFiles : public testing::Test {
 protected:
  // gtest builds a new fixture for each test, so every test gets its own directory object and can
  // reuse plain names like "out.wav".
  test::TempDir dir_;
};

TEST_F(ReadWaveHeaderFiles, ReadsAFileAndReportsAMissingOne) {
  dir_.Write("in.wav", BuildWav(WithList(10), std::string(40, '\x01')));
  WavFormat f;
  uint64_t data = 0;
  uint32_t header = 0;
  std::string error;
  ASSERT_TRUE(ReadWaveHeader(dir_.File("in.wav"), f, &data, &header, &error)) << error;
  EXPECT_EQ(header, 62u);
  EXPECT_EQ(data, 40u);
  // Sizes are optional outputs.
  EXPECT_TRUE(ReadWaveHeader(dir_.File("in.wav"), f, nullptr, nullptr, nullptr));

  EXPECT_FALSE(ReadWaveHeader(dir_.File("absent.wav"), f, &data, &header, &error));
  EXPECT_EQ(error, "ファイルをオープン出来ません\n" + dir_.File("absent.wav") + ": No such file or directory\n");
  // A directory opens on POSIX but cannot be read: still not an openable file.
  error.clear();
  EXPECT_FALSE(ReadWaveHeader(dir_.path(), f, &data, &header, &error));
  EXPECT_EQ(error, "ファイルをオープン出来ません\n" + dir_.path() + ": Is a directory\n");
}

TEST_F(ReadWaveHeaderFiles, NameDifferingFromStdinInCaseIsAFile) {
  const std::string cwd = CurrentDirectory();
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  WavFormat f;
  std::string error;
  EXPECT_FALSE(ReadWaveHeader("Stdin", f, nullptr, nullptr, &error));
  EXPECT_EQ(error, "ファイルをオープン出来ません\nStdin: No such file or directory\n");
  dir_.Write("STDIN", BuildWav({}, "abcd"));
  uint64_t data = 0;
  EXPECT_TRUE(ReadWaveHeader("STDIN", f, &data, nullptr, &error)) << error;
  EXPECT_EQ(data, 4u);
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// Standard input is left at the first sample byte for the audio path.
TEST_F(ReadWaveHeaderFiles, StdinThroughAPipeStopsAtTheFirstSample) {
  for (const char* name : {"stdin", "-"}) {
    SCOPED_TRACE(name);
    WavSpec s;
    s.fmt_size = 18;
    const std::string bytes = BuildWav(WithList(21), "SAMPLES!");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fds[1]);
    const int saved = dup(0);
    ASSERT_EQ(dup2(fds[0], 0), 0);
    close(fds[0]);

    WavFormat f;
    uint64_t data = 0;
  uint32_t header = 0;
    std::string error;
    bool ok = ReadWaveHeader(name, f, &data, &header, &error);
    char rest[16] = {};
    ssize_t n = read(0, rest, sizeof rest);
    dup2(saved, 0);
    close(saved);

    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(header, 74u);  // 36 + LIST (8 + 22 padded) + 8
    EXPECT_EQ(data, 8u);
    EXPECT_EQ(std::string(rest, n > 0 ? n : 0), "SAMPLES!");
  }
}

// Files written by other programs.
TEST_F(ReadWaveHeaderFiles, ReadsWhatSoxFlacLameAndFfmpegWrite) {
  if (!test::HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
  struct Job {
    std::vector<std::string> make;
    std::string file;
    uint16_t channels, bits;
    uint32_t rate;
  };
  std::vector<Job> jobs = {
      {{"sox", "-n", "-r", "22050", "-c", "1", "-b", "16", "a.wav", "synth", "0.1", "sine", "440"},
       "a.wav", 1, 16, 22050},
      {{"sox", "-n", "-r", "8000", "-c", "2", "-b", "8", "-e", "unsigned", "b.wav", "synth", "0.05",
        "sine", "300"},
       "b.wav", 2, 8, 8000},
  };
  if (test::HaveProgram("flac")) {
    test::RunResult mk = test::RunProgram(
        dir_, {"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", "c.flac", "synth", "0.1", "sine",
               "1000"});
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    jobs.push_back({{"flac", "-d", "-s", "c.flac", "-o", "c.wav"}, "c.wav", 2, 16, 48000});
  }
  if (test::HaveProgram("lame")) {
    test::RunResult mk = test::RunProgram(
        dir_, {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "d.wav", "synth", "0.2", "sine",
               "440"});
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    mk = test::RunProgram(dir_, {"lame", "--quiet", "d.wav", "d.mp3"});
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    jobs.push_back({{"lame", "--quiet", "--decode", "d.mp3", "e.wav"}, "e.wav", 2, 16, 44100});
  }
  if (test::HaveProgram("ffmpeg")) {
    // ffmpeg puts a LIST chunk between the format and the data.
    const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                             "-f", "lavfi", "-i"};
    std::vector<std::string> mono = ffmpeg;
    mono.insert(mono.end(), {"sine=frequency=440:sample_rate=32000:duration=0.1", "-c:a",
                             "pcm_s16le", "f.wav"});
    jobs.push_back({mono, "f.wav", 1, 16, 32000});
    std::vector<std::string> stereo = ffmpeg;
    stereo.insert(stereo.end(), {"sine=frequency=300:sample_rate=11025:duration=0.05", "-ac",
                                 "2", "-c:a", "pcm_u8", "g.wav"});
    jobs.push_back({stereo, "g.wav", 2, 8, 11025});
  }
  for (const Job& j : jobs) {
    SCOPED_TRACE(j.file);
    test::RunResult mk = test::RunProgram(dir_, j.make);
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    const std::string bytes = dir_.Read(j.file);
    test::ParsedWav expected = test::ParseWav(bytes);
    ASSERT_TRUE(expected.ok) << expected.error;

    WavFormat f;
    uint64_t data = 0;
  uint32_t header = 0;
    std::string error;
    ASSERT_TRUE(ReadWaveHeader(dir_.File(j.file), f, &data, &header, &error)) << error;
    EXPECT_EQ(f.nChannels, j.channels);
    EXPECT_EQ(f.wBitsPerSample, j.bits);
    EXPECT_EQ(f.nSamplesPerSec, j.rate);
    EXPECT_EQ(data, expected.data_size);
    EXPECT_EQ(bytes.substr(header, data), expected.data);
    EXPECT_EQ(header + data, bytes.size());

    ParsedHeader s = ParseHeader(bytes, false);
    ASSERT_TRUE(s.ok) << s.error;
    EXPECT_EQ(s.header_size, header);
  }
}

// What sox writes today: 24-bit and 32-bit integers (extensible headers),
// float, high rates are read; four channels and A-law are refused, and the
// sox command the advice prints, typed as it stands, makes a file that reads
// with the channels and rate kept where they could be.
TEST_F(ReadWaveHeaderFiles, ReadsWhatSoxWritesAndItsAdviceWorks) {
  if (!test::HaveProgram("sox")) GTEST_SKIP() << "sox not installed";
  struct Make {
    std::vector<std::string> options;
    uint16_t tag, channels, bits;
    uint32_t rate;
    std::string error;  // empty: read
  };
  const std::vector<Make> makes = {
      {{"-r", "44100", "-c", "2", "-b", "24"}, 1, 2, 24, 44100, ""},
      {{"-r", "192000", "-c", "1", "-b", "32"}, 1, 1, 32, 192000, ""},
      {{"-r", "96000", "-c", "2", "-b", "32", "-e", "floating-point"}, 3, 2, 32, 96000, ""},
      {{"-r", "384000", "-c", "1", "-b", "64", "-e", "floating-point"}, 3, 1, 64, 384000, ""},
      {{"-r", "8000", "-c", "4", "-b", "16"}, 1, 2, 16, 8000, Layout(4, 16) + HowTo("-c 2", "-ac 2")},
      {{"-r", "22050", "-c", "1", "-e", "a-law"}, 1, 1, 16, 22050,
       Tag("フォーマットタグ 0x0006 A-law")},
  };
  for (const Make& m : makes) {
    SCOPED_TRACE(m.options.back());
    std::vector<std::string> make = {"sox", "-n"};
    make.insert(make.end(), m.options.begin(), m.options.end());
    make.insert(make.end(), {"x.wav", "synth", "0.01", "sine", "440"});
    test::RunResult mk = test::RunProgram(dir_, make);
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    WavFormat f;
    std::string error;
    const bool ok = ReadWaveHeader(dir_.File("x.wav"), f, nullptr, nullptr, &error);
    EXPECT_EQ(error, m.error);
    if (!m.error.empty()) {
      ASSERT_FALSE(ok);
      // The advice's sox words, between "sox " and " または".
      const std::string line = m.error.substr(m.error.find("sox in.wav"));
      const std::string command = line.substr(0, line.find(" または"));
      std::vector<std::string> words;
      std::istringstream split(command);
      for (std::string w; split >> w;) words.push_back(w);
      for (auto& w : words) {
        if (w == "in.wav") w = "x.wav";
        if (w == "out.wav") w = "y.wav";
      }
      mk = test::RunProgram(dir_, words);
      ASSERT_EQ(mk.exit_status, 0) << mk.err;
      ASSERT_TRUE(ReadWaveHeader(dir_.File("y.wav"), f, nullptr, nullptr, &error)) << error;
    } else {
      ASSERT_TRUE(ok);
    }
    EXPECT_EQ(f.wFormatTag, m.tag);
    EXPECT_EQ(f.nChannels, m.channels);
    EXPECT_EQ(f.wBitsPerSample, m.bits);
    EXPECT_EQ(f.nSamplesPerSec, m.rate);
  }
}

// ---- writer

TEST_F(ReadWaveHeaderFiles, WriterPutsTheHeaderAtOffsetZeroOfAFile) {
  const std::string path = dir_.File("out.wav");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string samples(1000, '\x7f');
  ASSERT_EQ(pwrite(fd, samples.data(), samples.size(), 44), 1000);
  lseek(fd, 0, SEEK_END);
  ASSERT_TRUE(WriteWaveHeader(fd, MakeWavFormat(2, 44100, 16), 1000));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 44);
  close(fd);

  const std::string bytes = dir_.Read("out.wav");
  ASSERT_EQ(bytes.size(), 1044u);
  const std::string expected_header(
      "RIFF\x0c\x04\0\0WAVEfmt \x10\0\0\0"
      "\x01\0\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0"
      "data\xe8\x03\0\0",
      44);
  EXPECT_EQ(bytes.substr(0, 44), expected_header);
  EXPECT_EQ(bytes.substr(44), samples);

  // What the writer writes, the reader reads back.
  WavFormat f;
  uint64_t data = 0;
  uint32_t header = 0;
  ASSERT_TRUE(ReadWaveHeader(path, f, &data, &header, nullptr));
  EXPECT_EQ(data, 1000u);
  EXPECT_EQ(header, 44u);
}

// The headers of the other formats, byte for byte: WAVE_FORMAT_EXTENSIBLE
// for 24 bits (cbSize 22, all bits valid, front left and right, the PCM
// GUID), tag 3 with a fact chunk of the frame count for float, the metadata
// chunks before the data, the JUNK room that becomes ds64 past 4 GB.
TEST_F(ReadWaveHeaderFiles, WriterHeadersOfTheWiderFormats) {
  auto header = [&](const WavFormat& f, uint64_t data, const WaveMetadata* meta) {
    const std::string path = dir_.File("h.wav");
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(WriteWaveHeader(fd, f, data, meta));
    EXPECT_EQ(static_cast<uint32_t>(lseek(fd, 0, SEEK_CUR)), WaveHeaderSize(f, meta));
    close(fd);
    return dir_.Read("h.wav");
  };
  EXPECT_EQ(header(MakeWavFormat(2, 96000, 24), 600, nullptr),
            std::string("RIFF\x94\x02\0\0WAVEfmt \x28\0\0\0"
                        "\xfe\xff\x02\0\x00\x77\x01\0\x00\xca\x08\0\x06\0\x18\0"
                        "\x16\0\x18\0\x03\0\0\0"
                        "\x01\0\0\0\0\0\x10\0\x80\0\0\xaa\0\x38\x9b\x71"
                        "data\x58\x02\0\0",
                        68));
  EXPECT_EQ(header(MakeWavFormat(1, 48000, 32, kTagFloat), 400, nullptr),
            std::string("RIFF\xc2\x01\0\0WAVEfmt \x12\0\0\0"
                        "\x03\0\x01\0\x80\xbb\0\0\x00\xee\x02\0\x04\0\x20\0\0\0"
                        "fact\x04\0\0\0\x64\0\0\0"
                        "data\x90\x01\0\0",
                        58));
  WaveMetadata meta;
  meta.sListInfo = std::string("INFOINAM\x03\0\0\0ab\0", 15);  // odd: a pad byte follows
  EXPECT_EQ(header(MakeWavFormat(1, 8000, 8), 10, &meta),
            std::string("RIFF\x46\0\0\0WAVEfmt \x10\0\0\0"
                        "\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0"
                        "LIST\x0f\0\0\0INFOINAM\x03\0\0\0ab\0\0"
                        "data\x0a\0\0\0",
                        68));
  WaveMetadata room;
  room.bRf64Room = true;
  const std::string small = header(MakeWavFormat(2, 44100, 16), 1000, &room);
  EXPECT_EQ(small.substr(0, 20), std::string("RIFF\x30\x04\0\0WAVEJUNK\x1c\0\0\0", 20));
  EXPECT_EQ(small.substr(48, 4), "fmt ");
  const uint64_t big = 5000000000ull;  // 1250000000 frames
  const std::string rf64 = header(MakeWavFormat(2, 44100, 16), big, &room);
  EXPECT_EQ(rf64.substr(0, 20), std::string("RF64\xff\xff\xff\xffWAVEds64\x1c\0\0\0", 20));
  auto le64 = [&](size_t at) {
    uint64_t v = 0;
    for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<uint8_t>(rf64[at + b]);
    return v;
  };
  EXPECT_EQ(le64(20), big + 80 - 8);  // the RIFF size
  EXPECT_EQ(le64(28), big);
  EXPECT_EQ(le64(36), big / 4);
  EXPECT_EQ(rf64.substr(72, 8), std::string("data\xff\xff\xff\xff", 8));
}

// The ds64 sizes past 4 GB are read whole: a stream takes the data size as
// stated, a file what it really holds behind the header; frames of 3 bytes
// round down as below 4 GB. The header is the writer's own.
TEST_F(ReadWaveHeaderFiles, Rf64DataPastFourGigabytesIsReadWhole) {
  WaveMetadata room;
  room.bRf64Room = true;
  const std::string path = dir_.File("big.wav");
  struct Case {
    WavFormat format;
    uint64_t data;
    uint64_t stream_data;  // whole frames
  };
  for (const Case& c : {Case{MakeWavFormat(2, 48000, 16), (1ull << 32) + 40000, (1ull << 32) + 40000},
                        Case{MakeWavFormat(1, 96000, 24), (1ull << 33) + 1, (1ull << 33) + 1},
                        Case{MakeWavFormat(1, 96000, 24), (1ull << 33) + 2, (1ull << 33) + 1}}) {
    SCOPED_TRACE(c.data);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(WriteWaveHeader(fd, c.format, c.data, &room));
    close(fd);
    const std::string bytes = dir_.Read("big.wav") + std::string(12, '\0');
    ASSERT_EQ(bytes.substr(0, 4), "RF64");
    ParsedHeader stream = ParseHeader(bytes, false);
    ASSERT_TRUE(stream.ok) << stream.error;
    EXPECT_EQ(stream.data_size, c.stream_data);
    EXPECT_EQ(stream.header_size, WaveHeaderSize(c.format, &room));
    ParsedHeader file = ParseHeader(bytes, true);
    ASSERT_TRUE(file.ok) << file.error;
    EXPECT_EQ(file.data_size, 12u);
  }
}

// A pipe has no offset 0 to return to. The three bytes sent first show that the header simply goes
// in at the current place: 3 + 44 = 47.
TEST(WriteWaveHeader, PipeGetsTheHeaderWhereItStands) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "pre", 3), 3);
  // 0xFFFFFFF0 + 36 does not fit 32 bits and would wrap to 20, so the RIFF size has to stop at its
  // largest value while the data size stays as given.
  ASSERT_TRUE(WriteWaveHeader(fds[1], MakeWavFormat(1, 8000, 8), 0xFFFFFFF0u));
  close(fds[1]);
  char buf[64];
  ssize_t n = read(fds[0], buf, sizeof buf);
  close(fds[0]);
  ASSERT_EQ(n, 47);
  const std::string got(buf, n);
  EXPECT_EQ(got.substr(0, 3), "pre");
  test::ParsedWav w = test::ParseWav(got.substr(3));
  EXPECT_EQ(w.riff_size, 0xFFFFFFFFu);  // as large as the field holds, never wrapped
  EXPECT_EQ(w.data_size, 0xFFFFFFF0u);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 8000u);
  EXPECT_EQ(w.byte_rate, 8000u);
  EXPECT_EQ(w.block_align, 1);
  EXPECT_EQ(w.bits, 8);
}

TEST_F(ReadWaveHeaderFiles, WriterReportsAFailedWrite) {
  dir_.Write("ro.wav", "");
  // Writing to a descriptor opened for reading fails whatever rights the user has, which makes the
  // failure certain even for root.
  int fd = open(dir_.File("ro.wav").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(WriteWaveHeader(fd, MakeWavFormat(2, 44100, 16), 0));
  close(fd);
}

}  // namespace
}  // namespace sondrix
