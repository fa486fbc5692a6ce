// WAV files as today's tools write them: extra chunks before and after the
// data, the extensible format, placeholder sizes. A file, standard input
// redirected from it and the same bytes through a pipe give the same samples,
// and a file and its redirection the same report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

std::vector<int16_t> Samples() { return Sine16(441, 8000, 44100, 1000, 2); }

// The report lines that describe the input's length, and the level lines.
std::string Lines(const RunResult& r, const std::vector<std::string>& starts) {
  const std::string err = FromCp932(r.err);
  std::string picked;
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(at, end - at);
    for (const std::string& s : starts) {
      if (line.find(s) != std::string::npos) picked += line + "\n";
    }
    at = end + 1;
  }
  return picked;
}

const std::vector<std::string> kSizeLines = {"データサイズ ->", "再生時間 ->", "ヘッダサイズ ->"};
const std::vector<std::string> kLevelLines = {"ピーク値:", "平均音量:", "RMS:"};

TEST(HeaderKinds, FileAndStdinReadTheSameSamplesAndReport) {
  const std::string data = Pcm16(Samples());
  const std::string info = "INFOISFT" + std::string("\x0e\0\0\0", 4) + "Lavf59.27.100" + '\0';
  struct Kind {
    const char* name;
    WavSpec layout;
    bool size_unknown_on_a_pipe;  // a placeholder, or more than follows
  };
  const std::vector<Kind> kinds = {
      {"canonical", {}, false},
      {"LIST before data (ffmpeg -metadata)", WithChunks({{"LIST", info + std::string(150, 't')}}),
       false},
      {"LIST after data", WithChunks({}, {{"LIST", info}, {"id3 ", "ID3 tag"}}), false},
      {"bext (broadcast recorders)", WithChunks({{"bext", std::string(602, '\0')}}), false},
      {"JUNK, fact and an odd chunk",
       WithChunks({{"JUNK", std::string(28, '\0')}, {"fact", "\xe8\x03\0\0"}, {"odd ", "abc"}}),
       false},
      {"extensible PCM", ExtensibleSpec(2, 16, 16), false},
      {"data size 0", WithDataSize(0), true},
      {"data size 0xFFFFFFFF (ffmpeg to a pipe)", WithDataSize(0xFFFFFFFF), true},
      {"data size 0x7ffff000 (sox to a pipe)", WithDataSize(0x7ffff000), true},
      {"data size 0x80000000 (arecord)", WithDataSize(0x80000000), true},
      {"data size past the end", WithDataSize(400000), true},
  };
  TempDir dir;
  dir.Write("clean.wav", BuildWav({}, data));
  RunResult clean = RunSondrix(dir, {"-info", "clean.wav"});
  ASSERT_EQ(clean.exit_status, 0) << FromCp932(clean.err);
  const std::string clean_sizes = Lines(clean, kSizeLines);
  const std::string clean_levels = Lines(clean, kLevelLines);
  ASSERT_NE(clean_levels, "");

  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string bytes = BuildWav(k.layout, data);
    dir.Write("in.wav", bytes);

    // The information run measures the real samples.
    RunResult file_info = RunSondrix(dir, {"-info", "in.wav"});
    ASSERT_EQ(file_info.exit_status, 0) << FromCp932(file_info.err);
    EXPECT_EQ(Lines(file_info, kLevelLines), clean_levels);
    const std::string file_sizes = Lines(file_info, kSizeLines);
    EXPECT_NE(file_sizes.find("データサイズ -> 4000 byte"), std::string::npos) << file_sizes;

    // The copy path, the filter path, standard input redirected and piped.
    RunResult copy = RunSondrix(dir, {"in.wav", "copy.wav"});
    ASSERT_EQ(copy.exit_status, 0) << FromCp932(copy.err);
    EXPECT_TRUE(ParseWav(dir.Read("copy.wav")).data == data);
    RunResult filter = RunSondrix(dir, {"-phinv", "in.wav", "file.wav"});
    ASSERT_EQ(filter.exit_status, 0) << FromCp932(filter.err);
    EXPECT_TRUE(ParseWav(dir.Read("file.wav")).data == InvertedPcm16(Samples()));
    EXPECT_EQ(Lines(filter, kSizeLines), file_sizes);

    RunResult redirected =
        RunSondrix(dir, {"-phinv", "-", "redirected.wav"}, {.stdin_file = dir.File("in.wav")});
    ASSERT_EQ(redirected.exit_status, 0) << FromCp932(redirected.err);
    EXPECT_EQ(dir.Read("redirected.wav"), dir.Read("file.wav"));
    EXPECT_EQ(Lines(redirected, kSizeLines), file_sizes);

    RunResult piped = RunSondrix(dir, {"-phinv", "stdin", "piped.wav"}, {.stdin_data = bytes});
    ASSERT_EQ(piped.exit_status, 0) << FromCp932(piped.err);
    EXPECT_EQ(dir.Read("piped.wav"), dir.Read("file.wav"));
    if (!k.size_unknown_on_a_pipe) {
      EXPECT_EQ(Lines(piped, kSizeLines), file_sizes);
    }
  }
}

// 8-bit mono with an odd number of samples: the data chunk's pad byte and the
// chunk behind it are no samples, in a file and on standard input.
TEST(HeaderKinds, PadByteOfAnOddDataChunkIsNoSample) {
  std::vector<uint8_t> samples;
  for (int i = 0; i < 1001; ++i) samples.push_back(static_cast<uint8_t>(128 + (i % 50) - 25));
  WavSpec layout = WithChunks({}, {{"LIST", "INFOICMT" + std::string("\x04\0\0\0", 4) + "note"}});
  layout.channels = 1;
  layout.bits = 8;
  layout.rate = 16000;
  const std::string bytes = BuildWav(layout, Pcm8(samples));
  TempDir dir;
  dir.Write("in.wav", bytes);
  for (const char* name : {"in.wav", "-"}) {
    SCOPED_TRACE(name);
    RunResult r = RunSondrix(dir, {name, "out.wav"}, {.stdin_data = bytes});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ParsedWav out = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.rate, 16000u);
    EXPECT_EQ(out.data_size, 1001u);
    EXPECT_TRUE(out.data == Pcm8(samples));
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// The length a placeholder file really holds is the one every check and pass
// uses: cut ranges and fades longer than it are refused, normalisation and
// fades give what they give on the clean file.
TEST(HeaderKinds, PlaceholderFileIsMeasuredByWhatItHolds) {
  const std::string data = Pcm16(Sine16(441, 4000, 44100, 22050, 2));  // 0.5 s
  TempDir dir;
  dir.Write("clean.wav", BuildWav({}, data));
  dir.Write("ffmpeg.wav", BuildWav(WithDataSize(0xFFFFFFFF), data));
  for (const char* options : {"-normal_rms -20", "-normal_db -3 -fin 0.2 -fout 0.2"}) {
    SCOPED_TRACE(options);
    RunResult a = RunWith(dir, options, "clean.wav", "a.wav");
    RunResult b = RunWith(dir, options, "ffmpeg.wav", "b.wav");
    ASSERT_EQ(a.exit_status, 0) << FromCp932(a.err);
    ASSERT_EQ(b.exit_status, 0) << FromCp932(b.err);
    EXPECT_TRUE(dir.Read("a.wav") == dir.Read("b.wav"));
  }
  struct Refusal {
    const char* options;
    const char* message;
  };
  const Refusal refusals[] = {
      {"-cut 0.2 0.6", "コピーサイズがファイルサイズを越えています\n"},
      {"-cuttail 0 0.6", "-cuttail オプションで再生時間よりも大きい値が指定されています\n"},
      {"-fin 0.6", "フェードインの時間が演奏時間を越えています\n"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.options);
    RunResult run = RunWith(dir, r.options, "ffmpeg.wav", "c.wav");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(EndsWith(run, r.message)) << FromCp932(run.err);
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// What ffmpeg and sox really write: metadata before the data, a bext chunk,
// and the placeholder sizes of a pipe (kept in the file by a redirection).
TEST(HeaderKinds, FilesWrittenByFfmpegAndSox) {
  if (!HaveProgram("sox") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "sox or ffmpeg not installed";
  TempDir dir;
  ASSERT_EQ(RunProgram(dir, {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "clean.wav",
                             "synth", "0.5", "sine", "440", "vol", "0.1"})
                .exit_status,
            0);
  const std::vector<std::string> ffmpeg = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                           "clean.wav"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> args = ffmpeg;
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
  };
  const std::string long_text(120, 'm');
  struct Made {
    std::string name;
    std::vector<std::string> make;  // writes the file, or its bytes to stdout
    bool to_stdout;
  };
  const std::vector<Made> made = {
      {"meta.wav", with({"-metadata", "title=" + long_text, "-metadata", "artist=" + long_text,
                         "meta.wav"}),
       false},
      {"bext.wav", with({"-write_bext", "1", "bext.wav"}), false},
      {"ffpipe.wav", with({"-f", "wav", "-"}), true},
      {"soxpipe.wav",
       {"sh", "-c", "sox clean.wav -t raw - | sox -t raw -r 44100 -c 2 -b 16 -e signed - -t wav -"},
       true},
  };
  RunResult clean = RunSondrix(dir, {"-info", "clean.wav"});
  ASSERT_EQ(clean.exit_status, 0);
  const std::string clean_levels = Lines(clean, kLevelLines);
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    RunResult mk = RunProgram(dir, m.make);
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
    if (m.to_stdout) dir.Write(m.name, mk.out);
    const std::string bytes = dir.Read(m.name);
    if (m.name == "meta.wav") {
      ASSERT_GT(bytes.find("data"), 140u);
    }
    RunResult info = RunSondrix(dir, {"-info", m.name});
    ASSERT_EQ(info.exit_status, 0) << FromCp932(info.err);
    EXPECT_EQ(Lines(info, kLevelLines), clean_levels);
    EXPECT_TRUE(Contains(info, "データサイズ -> 88200 byte")) << FromCp932(info.err);
    RunResult copy = RunSondrix(dir, {m.name, "copy.wav"});
    ASSERT_EQ(copy.exit_status, 0) << FromCp932(copy.err);
    EXPECT_TRUE(ParseWav(dir.Read("copy.wav")).data == ParseWav(dir.Read("clean.wav")).data);
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// A stream whose header says 0 (a recorder that writes its header first) is
// read to its end on every path: the text dump, and a run with a fade that
// would be longer than "0 bytes".
TEST(HeaderKinds, StreamWithSizeZeroIsReadToItsEnd) {
  const std::vector<int16_t> samples = Sine16(441, 8000, 8000, 800, 1);
  const std::string bytes = BuildWav({.channels = 1, .rate = 8000, .data_size = 0}, Pcm16(samples));
  TempDir dir;
  RunResult text = RunSondrix(dir, {"-text", "-", "dump.txt"}, {.stdin_data = bytes});
  ASSERT_EQ(text.exit_status, 0) << FromCp932(text.err);
  const std::string dump = dir.Read("dump.txt");
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 800);
  RunResult fade = RunSondrix(dir, {"-fin", "0.05", "-", "out.wav"}, {.stdin_data = bytes});
  ASSERT_EQ(fade.exit_status, 0) << FromCp932(fade.err);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data_size, 1600u);
}

// A stream whose header gives a real size stops there; -endless typed by the
// user reads it to its end whatever the header says, as it does for a file.
TEST(HeaderKinds, EndlessTypedReadsAStreamPastItsHeaderSize) {
  const std::vector<int16_t> samples = Sine16(441, 8000, 8000, 800, 1);
  const std::string bytes = BuildWav({.channels = 1, .rate = 8000, .data_size = 200}, Pcm16(samples));
  TempDir dir;
  for (const auto& [options, frames] : std::vector<std::pair<std::vector<std::string>, uint32_t>>{
           {{"-vol", "0.5"}, 100}, {{"-vol", "0.5", "-endless"}, 800}}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-", "out.wav"});
    RunResult r = RunSondrix(dir, args, {.stdin_data = bytes});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(ParseWav(dir.Read("out.wav")).data_size, 2 * frames) << options.size();
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// Raw samples behind -headofs run to the end of the file: the report gives
// that length in whole frames, and a cut past it is refused.
TEST(HeaderKinds, RawFileIsAsLongAsItsSamples) {
  TempDir dir;
  dir.Write("in.raw", std::string(100, 'h') + Pcm16(Sine16(441, 8000, 44100, 1000, 2)) + "xy");
  RunResult r = RunSondrix(dir, {"-headofs", "100", "44100", "2", "16", "in.raw", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "データサイズ -> 4000 byte")) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data_size, 4000u);
  RunResult cut = RunSondrix(dir, {"-headofs", "100", "44100", "2", "16", "-cut", "0", "0.5",
                                   "in.raw", "out.wav"});
  EXPECT_EQ(cut.exit_status, 1);
  EXPECT_TRUE(EndsWith(cut, "コピーサイズがファイルサイズを越えています\n")) << FromCp932(cut.err);
}

}  // namespace
}  // namespace sondrix::test
