// What a user gets for hostile or unusual WAV input, as a file and on
// standard input: the reader's message and status 1, or a run over the
// samples that are really there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"
#include "support/wave_header_reading.h"

namespace sondrix::test {
namespace {

// Small 16-bit stereo samples whose phase inversion is exact.
std::vector<int16_t> Samples() { return Sine16(441, 1000, 44100, 250, 2); }

// Each case goes through the program twice, once as in.wav and once on standard input. Both runs
// must end with the same message and status 1, and neither may leave an out.wav behind.
TEST(WavInput, RefusedHeaders) {
  const std::string canonical = BuildWav({}, Pcm16(Samples()));
  // name is more than a trace label: the expected lambda compares it with "not a WAV" to choose
  // the longer message, so renaming that case means changing the lambda too.
  struct Case {
    std::string name;
    std::string bytes;
    std::string message;
  };
  std::vector<Case> cases;
  // Cut at every field of the 44-byte header.
  for (size_t len : {0, 1, 4, 7, 8, 11, 12, 16, 20, 22, 24, 28, 32, 34, 36, 40, 43})
    cases.push_back({"cut at " + std::to_string(len), canonical.substr(0, len), kDamaged});
  // Offset 16 holds the size of the fmt chunk, after 12 bytes of RIFF header and the 4-byte "fmt "
  // tag. The rest of the header stays valid, so the size alone causes the refusal.
  std::string huge_fmt = canonical;
  SetLe32(huge_fmt, 16, 0xFFFFFFFFu);
  cases.push_back({"fmt size 0xFFFFFFFF", huge_fmt, kDamaged});
  cases.push_back({"fmt body of 0 bytes", BuildWav({.fmt_size = 0}, "abcd"), kBadTag});
  // Two bytes hold the format tag and nothing more. The tag therefore passes, unlike in the case
  // above, and the sampling rate is reported as 0 hz.
  cases.push_back({"fmt body of 2 bytes", BuildWav({.fmt_size = 2}, "abcd"),
                   "指定されたサンプリング周波数(0 hz)には対応していません。\n"
                   "対応するサンプリング周波数は 8000 から 384000 hz です。\n"});
  // One channel of 16-bit samples at 22050 hz needs 22050 * 1 * 2 = 44100 bytes per second, so the
  // 22050 given here contradicts the other fields.
  cases.push_back({"wrong byte rate",
                   BuildWav({.channels = 1, .rate = 22050, .byte_rate = 22050}, "abcd"),
                   "フォーマットが異常です。\n"});
  cases.push_back({"extensible without its extension", BuildWav({.format_tag = 0xFFFE}, "abcd"),
                   "この形式のフォーマット(WAVE_FORMAT_EXTENSIBLE, 拡張部なし)には対応していません。\n"
                   "変換すると読めます: sox in.wav -e signed-integer -b 16 out.wav または "
                   "ffmpeg -i in.wav -c:a pcm_s16le out.wav\n"});
  cases.push_back({"not a WAV", "ID3\x03\0\0\0\0\0\0 and then some mp3 frames", kNoRiff});
  // An MP3 is named, with the pipe that decodes it for sondrix.
  auto expected = [](const Case& c, const std::string& in) {
    // The MP3 hint repeats the input name as it was typed, so the expected text depends on the
    // run: "in.wav" for the file, "-" for standard input.
    if (c.name != "not a WAV") return c.message;
    return c.message + in + " は MP3 ファイルです。デコーダで WAV にして渡せます:\n  ffmpeg -loglevel error -i " +
           in + " -f wav - | sondrix - out.wav\n";
  };

  // One directory serves every case. No run may create out.wav, so a file left by one case would
  // also fail the existence checks that follow.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("in.wav", c.bytes);
    RunResult r = RunSondrix(dir, {"in.wav", "out.wav"});
    EXPECT_EQ(r.exit_status, 1);
    // Only the end of the error output is compared, which leaves room for whatever the program
    // prints before the message.
    EXPECT_TRUE(EndsWith(r.err, expected(c, "in.wav"))) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav"));
    // A refused input must stay on disk byte for byte.
    EXPECT_EQ(dir.Read("in.wav"), c.bytes);
  }
  // The same on standard input.
  for (const Case& c : cases) {
    SCOPED_TRACE("stdin " + c.name);
    RunResult r = RunSondrix(dir, {"-", "out.wav"}, {.stdin_data = c.bytes});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(EndsWith(r.err, expected(c, "-"))) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
}

// Headers the reader accepts although fields are wrong: the run goes over the
// samples that are really in the file.
TEST(WavInput, AcceptedOddHeadersProcessTheRealSamples) {
  const std::vector<int16_t> samples = Samples();
  const std::string data = Pcm16(samples);
  const std::string canonical = BuildWav({}, data);
  // Works on a copy of the canonical file, so each case has exactly one 32-bit field changed:
  // offset 4 is the RIFF size and offset 40 the data size.
  auto with = [&](size_t at, uint32_t v) {
    std::string s = canonical;
    SetLe32(s, at, v);
    return s;
  };
  struct Case {
    std::string name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"riff size 0", with(4, 0)},
      {"riff size 0xFFFFFFFF", with(4, 0xFFFFFFFFu)},
      {"data size 0xFFFFFFFF", with(40, 0xFFFFFFFFu)},
      {"data size larger than the file", with(40, static_cast<uint32_t>(data.size()) + 4000)},
      {"block align 0", BuildWav({.block_align = 0}, data)},
      {"block align 1", BuildWav({.block_align = 1}, data)},
      {"block align 3", BuildWav({.block_align = 3}, data)},
      {"fmt body of 18 bytes and a LIST chunk",
       BuildWav({.fmt_size = 18, .chunks_before_data = {{"LIST", "INFOISFT\x05\0\0\0sox\0\0"}}},
                data)},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("in.wav", c.bytes);
    // Inverting the phase changes the samples, so the comparison below shows that they were
    // processed and not merely copied.
    RunResult r = RunSondrix(dir, {"-phinv", "-nochkhdd", "in.wav", "out.wav"});
    // This has to stop the test: the directory is shared, and after a failed run the out.wav of an
    // earlier case could be parsed instead.
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    // Two channels of 2 bytes make 4, even for the inputs that claim a block align of 0, 1 or 3.
    EXPECT_EQ(out.block_align, 4);
    EXPECT_EQ(out.data, InvertedPcm16(samples));
  }
}

// A format chunk with its 2-byte extension puts 16-bit stereo data at byte
// 46, half a frame past a multiple of 4: every engine reads it from there,
// left channel first.
TEST(WavInput, DataHalfAFrameIntoTheFileKeepsItsChannels) {
  const std::vector<int16_t> samples = {100, -100, 200, -200, 300, -300};
  const std::string file = BuildWav({.fmt_size = 18}, Pcm16(samples));
  TempDir dir;
  dir.Write("in.wav", file);
  // 12 bytes of RIFF header, 8 + 18 for the fmt chunk and 8 for the data chunk header make 46; six
  // samples add 12 bytes.
  ASSERT_EQ(file.size(), 46 + 12u);
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::string expected;
  };
  // The frames start at bytes 46, 50 and 54. A cut from byte 51 goes back to the frame start at
  // 50, and its 8 bytes are the last two frames; aligning to multiples of 4 in the file would give
  // 48 and swap the channels.
  const std::vector<Case> cases = {
      {{}, "copy.wav", Pcm16(samples)},
      {{"-phinv"}, "filter.wav", InvertedPcm16(samples)},
      {{"-cutb", "51", "8"}, "cut.wav", Pcm16({200, -200, 300, -300})},
      {{"-text"}, "dump.txt", "  100  -100\r\n  200  -200\r\n  300  -300\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The file names must be the last two words of the command line, so they are appended after
    // the options.
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-nochkhdd", "in.wav", c.output});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::string out = dir.Read(c.output);
    // The text dump has no WAV header and is compared whole; for the other outputs only the sample
    // data counts.
    EXPECT_EQ(c.args == std::vector<std::string>{"-text"} ? out : ParseWav(out).data, c.expected);
  }
}

// A header that announces samples that are not there.
TEST(WavInput, NoSamplesGiveAnEmptyOutput) {
  // The first header promises 1000 bytes, the second none. Both must succeed, and the output
  // header has to state the real size, 0.
  for (const std::string& bytes : {BuildWav({.data_size = 1000}, ""), BuildWav({.data_size = 0}, "")}) {
    TempDir dir;
    dir.Write("in.wav", bytes);
    RunResult r = RunSondrix(dir, {"-phinv", "-nochkhdd", "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.data_size, 0u);
    EXPECT_EQ(out.data, "");
  }
}

// Standard input is read on from the first sample byte, wherever the header
// ended, as a file is.
TEST(WavInput, StdinStartsAtTheFirstSample) {
  const std::vector<int16_t> samples = Samples();
  const std::string data = Pcm16(samples);
  struct Case {
    std::string name;
    std::string bytes;
  };
  // In the last case the data tag follows 12 bytes of RIFF header, 24 of fmt chunk and 8 + 96 of
  // LIST chunk: 140.
  const std::vector<Case> cases = {
      {"canonical", BuildWav({}, data)},
      {"long fmt body and a LIST chunk",
       BuildWav({.fmt_size = 40, .chunks_before_data = {{"LIST", std::string(31, 'x')}}}, data)},
      {"data tag at offset 140", BuildWav({.chunks_before_data = {{"LIST", std::string(96, 'x')}}}, data)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Both names select standard input and must give the same samples.
    for (const char* name : {"stdin", "-"}) {
      RunResult r = RunSondrix(dir, {"-phinv", name, "out.wav"}, {.stdin_data = c.bytes});
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, InvertedPcm16(samples)) << name;
    }
    // The same bytes read from a file must give the same result as the two piped runs.
    dir.Write("in.wav", c.bytes);
    RunResult r = RunSondrix(dir, {"-phinv", "in.wav", "file.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(ParseWav(dir.Read("file.wav")).data, InvertedPcm16(samples));
  }
}

TEST(WavInput, ClosedOrEmptyStdin) {
  TempDir dir;
  for (bool closed : {true, false}) {
    // Without a single byte to read, the message is the one for a header cut at length 0.
    RunResult r = RunSondrix(dir, {"-", "out.wav"}, {.close_stdin = closed});
    EXPECT_EQ(r.exit_status, 1) << closed;
    EXPECT_TRUE(EndsWith(r.err, kDamaged)) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
}

TEST(WavInput, MixFileThatIsNotAWav) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(Samples())));
  dir.Write("mix.txt", "just some text, long enough to look at\n");
  // in.wav is valid here, so the complaint about the missing RIFF tag can only concern mix.txt.
  RunResult r = RunSondrix(dir, {"-mixfile", "1", "1", "mix.txt", "in.wav", "out.wav"});
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(EndsWith(r.err, kNoRiff)) << FromCp932(r.err);
}

TEST(WavInput, ByteCutsPastTheEndAreRefused) {
  TempDir dir;
  // 44 bytes of header and 4000 of data make a file of 4044 bytes. The first cut ends at 44 + 4004
  // = 4048, just 4 bytes too far; the second ends at 4294967300, which in 32 bits would become 4.
  const std::string in = BuildWav({}, std::string(4000, '\0'));
  dir.Write("in.wav", in);
  const std::string beyond = "コピーサイズがファイルサイズを越えています\n";
  // The second one ends past 2^32 and must not wrap back into the file.
  for (std::vector<std::string> cut : {std::vector<std::string>{"44", "4004"},
                                       std::vector<std::string>{"4294967292", "8"}}) {
    SCOPED_TRACE(cut[0]);
    RunResult r = RunSondrix(dir, {"-cutb", cut[0], cut[1], "in.wav", "out.wav"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_TRUE(EndsWith(r.err, beyond)) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav"));
  }
}

}  // namespace
}  // namespace sondrix::test
