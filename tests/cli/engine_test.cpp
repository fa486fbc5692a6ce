#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/messages.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

std::vector<int16_t> Noise(size_t samples, uint32_t seed) {
  std::vector<int16_t> v(samples);
  for (size_t i = 0; i < samples; ++i) {
    seed = seed * 1664525u + 1013904223u;
    v[i] = static_cast<int16_t>(seed >> 16);
  }
  return v;
}

TEST(EngineCli, HalfVolumeSampleBySampleAtEveryBufferSize) {
  TempDir dir;
  const size_t frames = 100001;  // never a whole number of blocks
  const std::vector<int16_t> in = Noise(2 * frames, 7);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  std::vector<int16_t> expected;
  for (int16_t x : in) expected.push_back(static_cast<int16_t>(std::trunc(0.5 * x)));

  for (const char* buf : {"4", "64", "1024"}) {
    RunResult r = RunSondrix(dir, {"-vol", "0.5", "-buf", buf, "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const ParsedWav w = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.riff_size, 4 * frames + 36);
    EXPECT_EQ(w.data_size, 4 * frames);
    EXPECT_EQ(Samples16(w.data), expected) << "-buf " << buf;
    // The progress line ends on the whole output.
    EXPECT_TRUE(Contains(r, "\routput 390 k (0 M)[2 s][100 %]  ")) << FromCp932(r.err);
    EXPECT_FALSE(Contains(r, "回飽和しました"));
  }
}

// Written behind (a plain file) or not (standard output), each block's
// progress line counts the samples clipped in the blocks written so far:
// never those of the block converted while its write was out.
TEST(EngineCli, EachProgressLineCountsTheClippingOfTheBlocksWrittenSoFar) {
  TempDir dir;
  const size_t block = 32768, blocks = 10;  // -buf 128 of 16-bit stereo
  std::vector<int16_t> in(2 * block * blocks, 1000);
  std::vector<uint32_t> clipped_by(blocks, 0);
  uint32_t clipped = 0;
  for (size_t b = 0; b < blocks; ++b) {
    // Blocks 2, 5 and 6 have b + 1 samples that -vol 2 takes beyond full scale.
    if (b == 2 || b == 5 || b == 6) {
      for (size_t i = 0; i <= b; ++i) in[2 * block * b + 3 * i] = i % 2 ? -20000 : 20000;
      clipped += static_cast<uint32_t>(b + 1);
    }
    clipped_by[b] = clipped;
  }
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  for (const char* out : {"out.wav", "stdout"}) {
    RunResult r = RunSondrix(dir, {"-vol", "2", "-buf", "128", "in.wav", out});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::string text = FromCp932(r.err);
    std::vector<std::string> lines;
    for (size_t at = text.find("\routput "); at != std::string::npos;
         at = text.find("\routput ", at + 1)) {
      lines.push_back(text.substr(at + 1, text.find_first_of("\r\n", at + 1) - at - 1));
    }
    ASSERT_EQ(lines.size(), blocks) << out << ": " << text;
    for (size_t b = 0; b < blocks; ++b) {
      const std::string counted =
          clipped_by[b] ? "飽和回数 " + std::to_string(clipped_by[b]) + " 回" : "";
      if (counted.empty()) {
        EXPECT_EQ(lines[b].find("飽和回数"), std::string::npos) << out << " " << lines[b];
      } else {
        EXPECT_NE(lines[b].find(counted), std::string::npos) << out << " " << lines[b];
      }
    }
  }
}

TEST(EngineCli, StreamHeaderAnnouncesTheResampledSizeWithSilence) {
  TempDir dir;
  const size_t frames = 48000;
  const std::vector<int16_t> in = Noise(2 * frames, 11);
  dir.Write("in.wav", BuildWav({.rate = 48000}, Pcm16(in)));
  RunResult r = RunSondrix(dir, {"-rsmp", "-addspc", "1", "0.5", "in.wav", "stdout"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ASSERT_GE(r.out.size(), 44u);
  EXPECT_EQ(r.out.substr(0, 4), "RIFF");
  EXPECT_EQ(r.out.find("RIFF", 4), std::string::npos) << "one header only";
  const ParsedWav w = ParseWav(r.out);
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.rate, 44100u);
  // The resampler makes 48000 x 147 / 160 = 44100 frames of the 48000;
  // both silences are at the output rate. Just what is sent.
  const uint32_t head = 176400, tail = 88200;
  EXPECT_EQ(w.data_size, 44100u * 4 + head + tail);
  EXPECT_EQ(w.data_size, r.out.size() - 44);
  EXPECT_EQ(w.riff_size, w.data_size + 36);
  EXPECT_EQ(r.out.substr(44, head), std::string(head, '\0'));
}

// A block of 2 GB and more is counted in 32 bits without a sign: 17000 s of
// 48 kHz stereo silence are 3264000000 bytes. The encoder takes nothing, so
// the run ends at its first block.
TEST(EngineCli, BlockSizesPastTwoGigabytesPrintUnsigned) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipe child is a POSIX program (true)");
  TempDir dir;
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-nosignal", "17000", "48000", "2", "16", "-pipeout",
                                 "true", "nosignal", "out.wav"});
  EXPECT_TRUE(Contains(r, "\n変換を開始します[block 1 : 3264000000 byte]\n")) << FromCp932(r.err);
}

TEST(EngineCli, LookAheadBeyondOneBlockIsRefusedBeforeAnyOutput) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(Noise(2 * 20000, 3))));
  struct Case {
    std::vector<std::string> options;
    const char* advice;
  };
  // At -buf 4 a stereo block holds 1024 frames.
  const Case cases[] = {
      {{"-adp", "-adplate", "2048"}, "-buf が小さすぎます。-buf 16 以上を指定して下さい\n"},
      {{"-mdct", "0.5", "1"}, "-buf が小さすぎます。-buf 8 以上を指定して下さい\n"},
      {{"-lpf", "8000", "-eq", "2", "0", "0", "-eqln", "1023"},
       "-buf が小さすぎます。-buf 8 以上を指定して下さい\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-buf", "4", "in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    EXPECT_EQ(r.exit_status, 1) << c.options[0];
    EXPECT_TRUE(Contains(r, c.advice)) << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav")) << c.options[0];
  }
  // The advised size works.
  RunResult ok = RunSondrix(dir, {"-adp", "-adplate", "2048", "-buf", "16", "in.wav", "out.wav"});
  EXPECT_EQ(ok.exit_status, 0) << FromCp932(ok.err);
  EXPECT_TRUE(dir.Exists("out.wav"));
}

TEST(EngineCli, SplitFilesEachGetTheirSilenceHeaderAndOwnPeak) {
  TempDir dir;
  // Mono 8000 Hz: three pieces of 8192 bytes (4096 frames), each quieter
  // than the one before; the last one is short.
  std::vector<int16_t> in;
  const int16_t peaks[] = {16000, 4000, 1000};
  for (int piece = 0; piece < 3; ++piece) {
    const size_t n = piece < 2 ? 4096 : 3000;
    for (size_t j = 0; j < n; ++j) {
      in.push_back(static_cast<int16_t>((j % 2 ? -1 : 1) * peaks[piece] / (1 + static_cast<int>(j % 3))));
    }
  }
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  RunResult r = RunSondrix(dir, {"-vol", "0.5", "-splitkbyte", "8", "-addspc", "0.1", "0.1",
                                 "-normal", "1.0", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "出力ファイルを切り替えました\n")) << FromCp932(r.err);

  const uint32_t silence = 1600;  // 0.1 s of 8000 Hz 16-bit mono
  const size_t sizes[] = {8192, 8192, 6000};
  size_t at = 0;
  for (int piece = 0; piece < 3; ++piece) {
    const std::string name = "out-00" + std::to_string(piece) + ".wav";
    ASSERT_TRUE(dir.Exists(name)) << name;
    const ParsedWav w = ParseWav(dir.Read(name));
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.data_size, silence + sizes[piece] + silence) << name;
    EXPECT_EQ(w.data.substr(0, silence), std::string(silence, '\0')) << name;
    EXPECT_EQ(w.data.substr(silence + sizes[piece]), std::string(silence, '\0')) << name;
    // Normalised by this file's own peak (half the piece's, after -vol 0.5):
    // gain 1.0 x 32767 / peak, the product truncated, full scale kept below 32767.
    const std::vector<int16_t> got = Samples16(w.data.substr(silence, sizes[piece]));
    const double gain = 1.0 * 32767 / (peaks[piece] / 2);
    for (size_t j = 0; j < got.size(); ++j, ++at) {
      double v = std::trunc(std::trunc(0.5 * in[at]) * gain);
      if (std::fabs(v) >= 32767) v = v > 0 ? 32766 : -32766;
      ASSERT_EQ(got[j], v) << name << " frame " << j;
    }
  }
  EXPECT_FALSE(dir.Exists("out-003.wav"));
}

TEST(EngineCli, SilenceSplitFinishesEveryFileAndRunsTheCommandAfterEach) {
  SONDRIX_SKIP_UNDER_WRAPPER("the post-run command is a POSIX shell command, which a Windows program under wine cannot start");
  TempDir dir;
  // Mono 8000 Hz: three stretches of sound parted by half a second of silence.
  std::vector<int16_t> in;
  for (int part = 0; part < 3; ++part) {
    for (int j = 0; j < 8000; ++j) in.push_back(static_cast<int16_t>(j % 2 ? -1000 : 1000 + part));
    if (part < 2) in.insert(in.end(), 4000, 0);
  }
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  // Small blocks: the detector starts scanning in the block after the first sound.
  RunResult r = RunSondrix(dir, {"-buf", "4", "-nosound", "0.2", "10", "-addspc", "0.1", "0.1", "-exec_nowin",
                                 "sh -c \"echo %f >> ran.txt\"", "in.wav", "out.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);

  const uint32_t silence = 1600;
  std::vector<int16_t> joined;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "out-00" + std::to_string(i) + ".wav";
    ASSERT_TRUE(dir.Exists(name)) << name << "\n" << FromCp932(r.err);
    const ParsedWav w = ParseWav(dir.Read(name));
    ASSERT_TRUE(w.ok) << w.error;
    ASSERT_EQ(w.data_size, w.data.size()) << name;
    ASSERT_GT(w.data_size, 2 * silence) << name;
    EXPECT_EQ(w.data.substr(0, silence), std::string(silence, '\0')) << name;
    EXPECT_EQ(w.data.substr(w.data.size() - silence), std::string(silence, '\0')) << name;
    const std::vector<int16_t> part =
        Samples16(w.data.substr(silence, w.data.size() - 2 * silence));
    // Each file holds one stretch of sound (after what is left of the silence).
    const auto sound = std::find_if(part.begin(), part.end(), [](int16_t v) { return v != 0; });
    ASSERT_NE(sound, part.end()) << name;
    EXPECT_EQ(*sound, 1000 + i) << name;
    joined.insert(joined.end(), part.begin(), part.end());
  }
  EXPECT_FALSE(dir.Exists("out-003.wav"));
  EXPECT_EQ(joined, in) << "a split loses no frame";

  // The post-run commands are not waited for, so they may also finish in
  // another order than they were started.
  std::vector<std::string> ran;
  for (int wait = 0; wait < 50; ++wait) {
    ran = Lines(dir.Exists("ran.txt") ? dir.Read("ran.txt") : "");
    if (ran.size() >= 3) break;
    usleep(100000);
  }
  std::sort(ran.begin(), ran.end());
  EXPECT_EQ(ran, (std::vector<std::string>{"out-000", "out-001", "out-002"}));
}

}  // namespace
}  // namespace sondrix::test
