/*
 * Runs whole copy jobs on small input files and checks both the bytes written and the text sent to
 * stderr. FileJob describes a plain file-to-file job, the tests then change the fields they are
 * about, and RunJob runs the engine and hands back its messages. Blocks are byte ranges in the
 * input file, so offsets start from the 44-byte WAV header. Expected samples are worked out from
 * gain, truncation and clipping, so a change in rounding shows up here.
 */
#include "engine/copy_engine.h"

#include <gtest/gtest.h>

#include "settings/run_settings.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::TempDir;

const WavFormat kStereo16 = MakeWavFormat(2, 44100, 16);
const WavFormat kMono16 = MakeWavFormat(1, 44100, 16);

// The file names are fixed, so a second run with the same directory replaces out.wav. The caller
// has to write in.wav before running the job.
CopyJob FileJob(const TempDir& dir, const WavFormat& fmt, uint32_t data_bytes) {
  CopyJob job;
  job.szInName = dir.File("in.wav");
  job.szOutName = dir.File("out.wav");
  job.fmt = fmt;
  job.nBufferSize = 4096;
  job.pnBlockStart = {44};
  job.pnBlockLength = {data_bytes};
  // Keeps progress output out of the stderr text that the tests compare.
  job.bShowProgress = false;
  return job;
}

// Returns the messages converted from CP932, so tests can search them with ordinary UTF-8
// literals. The engine's result is 1 on success; a test of a refused job passes 0.
std::string RunJob(const CopyJob& job, int expected_result = 1) {
  testing::internal::CaptureStderr();
  int r = CopyEngine(job);
  std::string err = test::FromCp932(testing::internal::GetCapturedStderr());
  EXPECT_EQ(r, expected_result) << err;
  return err;
}

TEST(CopyEngine, PlainCopyIsBitIdenticalAndJoinsBlocks) {
  TempDir dir;
  std::vector<int16_t> s = test::Sine16(440, 20000, 44100, 3000, 2);
  std::string data = test::Pcm16(s);
  dir.Write("in.wav", test::BuildWav({}, data));
  CopyJob job = FileJob(dir, kStereo16, static_cast<uint32_t>(data.size()));
  RunJob(job);
  test::ParsedWav out = test::ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.data, data);
  // The RIFF size leaves out its own 8-byte chunk head: 44 + data - 8.
  EXPECT_EQ(out.riff_size, data.size() + 36);

  // Two blocks of a cut: frames 10..109 and 2000..2999 back to back.
  job.pnBlockStart = {44 + 40, 44 + 8000};
  // A stereo 16-bit frame takes 4 bytes, so 400 bytes are 100 frames, and the second block ends
  // exactly at the end of the 12000 data bytes.
  job.pnBlockLength = {400, 4000};
  RunJob(job);
  out = test::ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(out.data, data.substr(40, 400) + data.substr(8000, 4000));
}

TEST(CopyEngine, PeakNormaliseCountsMinus32768AsFullScale) {
  TempDir dir;
  std::string data = test::Pcm16({-32768, 100, 16000, -5});
  dir.Write("in.wav", test::BuildWav({.channels = 1}, data));
  // Were the peak taken as 32768, the gain would be 32767 / 32768 and the copy would no longer be
  // identical.
  CopyJob job = FileJob(dir, kMono16, 8);
  job.nNormalMode = NORM_PEAK;
  job.dNormalLevel = 1.0;
  std::string err = RunJob(job);
  EXPECT_NE(err.find("ピークノーマライズ実行 レベル 100%\n"), std::string::npos) << err;
  EXPECT_NE(err.find("ゲイン修正値 x 1.000000\n"), std::string::npos) << err;
  EXPECT_EQ(test::ParseWav(dir.Read("out.wav")).data, data);
  // Half scale: each value becomes trunc(x * 0.5 * 32767 / 32767).
  job.dNormalLevel = 0.5;
  // Truncation goes towards zero: -5 * 0.5 = -2.5 becomes -2, not -3.
  RunJob(job);
  EXPECT_EQ(test::Samples16(test::ParseWav(dir.Read("out.wav")).data),
            (std::vector<int16_t>{-16384, 50, 8000, -2}));
}

TEST(CopyEngine, SilentInputHasAnInfiniteGainAndStaysSilent) {
  TempDir dir;
  std::string data(400, '\0');
  dir.Write("in.wav", test::BuildWav({.channels = 1}, data));
  CopyJob job = FileJob(dir, kMono16, 400);
  // The average level is zero, so the gain is infinite. Zero times infinity is not a number in
  // floating point, yet the output must still be plain zeros.
  job.nNormalMode = NORM_RMS_DB;
  job.dNormalLevel = -20;
  job.nLimiterLength = 100;
  std::string err = RunJob(job);
  EXPECT_NE(err.find("\n音量:  -inf dB\nゲイン修正値 x inf\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("リミッタを"), std::string::npos) << "the limiter never engages";
  EXPECT_EQ(test::ParseWav(dir.Read("out.wav")).data, data);
}

TEST(CopyEngine, LimiterSetUpLineAndFixedGainClipping) {
  TempDir dir;
  std::string data = test::Pcm16({20000, -20000, 100, 0});
  dir.Write("in.wav", test::BuildWav({}, data));
  CopyJob job = FileJob(dir, kStereo16, 8);
  // In this mode the limiter is announced although the test does not set bLimiter. The ceiling is
  // 32767 * 10^(-0.1 / 20), cut to 32391, and 100 ms at 44100 Hz are 4410 points.
  job.nNormalMode = NORM_AVG_DB;
  job.dNormalLevel = 0;
  job.nLimiterLength = 100;
  job.dLimiterMax = -0.1;
  std::string err = RunJob(job);
  EXPECT_NE(err.find("リミッタ使用: 最大ピーク 32391 (-0.100 dB), フレーム長 100 ms (4410 points)\n"),
            std::string::npos)
      << err;
  // Fixed gain 2 without the limiter: 40000 is clipped to 32766 and counted.
  job.nNormalMode = NORM_GAIN;
  // The limiter length stays at 100, but with a fixed gain that alone does not bring the limiter
  // in, so both loud samples clip.
  job.dNormalLevel = 2.0;
  err = RunJob(job);
  EXPECT_NE(err.find("\n[警告] クリッピングが 2 回生じました。\n"), std::string::npos) << err;
  EXPECT_EQ(test::Samples16(test::ParseWav(dir.Read("out.wav")).data),
            (std::vector<int16_t>{32766, -32766, 200, 0}));
}

TEST(CopyEngine, LimiterHoldsALoudPassageUnderTheCeiling) {
  TempDir dir;
  // 0.5 s quiet, 0.1 s loud, 0.5 s quiet; fixed gain 4 drives the loud part far over.
  std::vector<int16_t> s(44100 * 11 / 10, 1000);
  // Scaled by 4, the loud part would reach 80000, while the quiet parts stay at 4000, well below
  // the ceiling.
  for (size_t i = 22050; i < 22050 + 4410; ++i) s[i] = 20000;
  dir.Write("in.wav", test::BuildWav({.channels = 1}, test::Pcm16(s)));
  CopyJob job = FileJob(dir, kMono16, static_cast<uint32_t>(s.size() * 2));
  job.nNormalMode = NORM_GAIN;
  job.dNormalLevel = 4.0;
  job.bLimiter = true;
  job.nLimiterLength = 10;
  job.dLimiterMax = -6.0;
  std::string err = RunJob(job);
  // The loud samples form one unbroken passage, so the limiter counts a single start, and no
  // sample may be left for the clipping warning.
  EXPECT_NE(err.find("[報告] リミッタを 1 回起動しました。"), std::string::npos) << err;
  EXPECT_EQ(err.find("クリッピング"), std::string::npos) << err;
  std::vector<int16_t> out = test::Samples16(test::ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(out.size(), s.size());
  const int ceiling = 16422;  // floor(32767 * 10^(-0.3))
  for (size_t i = 0; i < out.size(); ++i) ASSERT_LE(out[i], ceiling) << i;
  // Both ends carry the full gain of 4: the reduction must have worn off again by the last sample.
  EXPECT_EQ(out[0], 4000);
  EXPECT_EQ(out.back(), 4000);
}

// Past the end of an 8-bit file the look-ahead window holds silence (128),
// not zero bytes that would read as full scale and pull the end down.
TEST(CopyEngine, EightBitLimiterSeesSilencePastTheEndOfTheFile) {
  TempDir dir;
  const WavFormat mono8 = MakeWavFormat(1, 8000, 8);
  const std::vector<uint8_t> s(800, 178);  // +50
  // Samples are stored with an offset of 128: 178 is +50, which becomes 75 and is written as 203.
  // A zero byte would read as -128, or -192 after the gain, and set the limiter off.
  dir.Write("in.wav", test::BuildWav({.channels = 1, .rate = 8000, .bits = 8}, test::Pcm8(s)));
  CopyJob job = FileJob(dir, mono8, static_cast<uint32_t>(s.size()));
  job.nNormalMode = NORM_GAIN;
  job.dNormalLevel = 1.5;
  job.bLimiter = true;
  job.nLimiterLength = 10;  // 80 points
  job.dLimiterMax = -1.0;   // threshold 113, above the 75 of every frame
  std::string err = RunJob(job);
  EXPECT_EQ(err.find("リミッタを"), std::string::npos) << err;
  EXPECT_EQ(test::ParseWav(dir.Read("out.wav")).data, std::string(s.size(), static_cast<char>(203)));
}

// The look-ahead at the end of a block sees silence: a chunk that follows the
// data in the file is no sound, and the audio after a cut block is not in the
// output. Every frame is 4000 (6000 at the gain of 1.5); what lies behind the
// blocks would set the limiter off.
TEST(CopyEngine, LimiterLooksNoFurtherThanTheEndOfItsBlock) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<uint64_t> starts, lengths;
    // File offset just behind the audio data. In the cut case it is 12044 while the first block
    // ends at 4044, so this limit alone would not keep the look-ahead out of the removed part.
    uint32_t data_end;
    size_t samples;  // of the output
  };
  std::vector<int16_t> cut(6000, 4000);
  // These samples are frames 1000 to 1999, which lie between the two blocks. At the gain of 1.5
  // they would reach 45000.
  for (size_t i = 2000; i < 4000; ++i) cut[i] = 30000;  // cut away
  const Case cases[] = {
      // "LIST" reads as 18764 and 21587: above the threshold once scaled.
      {"chunk after the data",
       test::BuildWav({}, test::Pcm16(std::vector<int16_t>(2000, 4000))) +
           std::string("LIST\x04\0\0\0abcd", 12),
       {44}, {4000}, 44 + 4000, 2000},
      // Frames 0..999 and 2000..2999 of the stereo file.
      {"cut blocks", test::BuildWav({}, test::Pcm16(cut)), {44, 44 + 8000}, {4000, 4000}, 44 + 12000,
       4000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.Write("in.wav", c.file);
    // The length of 0 is a placeholder; the block lists of the case replace it below.
    CopyJob job = FileJob(dir, kStereo16, 0);
    job.pnBlockStart = c.starts;
    job.pnBlockLength = c.lengths;
    job.nDataEnd = c.data_end;
    job.nNormalMode = NORM_GAIN;
    job.dNormalLevel = 1.5;
    job.bLimiter = true;
    job.nLimiterLength = 10;
    std::string err = RunJob(job);
    EXPECT_EQ(err.find("リミッタを"), std::string::npos) << err;
    EXPECT_EQ(test::ParseWav(dir.Read("out.wav")).data,
              test::Pcm16(std::vector<int16_t>(c.samples, 6000)));
  }
}

TEST(CopyEngine, TextDumpLines) {
  TempDir dir;
  dir.Write("in.wav", test::BuildWav({}, test::Pcm16({-12, 34, 32767, -32768})));
  CopyJob job = FileJob(dir, kStereo16, 8);
  job.szOutName = dir.File("out.txt");
  job.bText = true;
  job.pnAddSilence[0] = 400;  // ignored by a text run
  RunJob(job);
  // One line per frame, each value right-aligned to five characters with a space between channels.
  // The width is a minimum, so -32768 takes six.
  EXPECT_EQ(dir.Read("out.txt"), "  -12    34\r\n32767 -32768\r\n");
  dir.Write("in.wav", test::BuildWav({.channels = 1, .bits = 8}, test::Pcm8({0, 128, 255})));
  // 8-bit samples are listed as signed values, the byte minus 128, so the silent byte 128 prints
  // as 0.
  job.fmt = MakeWavFormat(1, 44100, 8);
  job.pnBlockLength = {3};
  RunJob(job);
  EXPECT_EQ(dir.Read("out.txt"), " -128\r\n    0\r\n  127\r\n");
}

TEST(CopyEngine, InPlaceRewriteKeepsTheHeaderSize) {
  TempDir dir;
  ResetRunSettings();
  // InPlaceJob takes the run settings as an argument, so they are reset first and progress is
  // turned off here; the exact comparison of messages below depends on it.
  g_Settings.bShowProgress = false;
  dir.Write("f.wav", test::BuildWav({.channels = 1}, test::Pcm16({1000, -3001, 7})));
  // A given gain is reported, not measured.
  EXPECT_EQ(RunJob(InPlaceJob(g_Settings, dir.File("f.wav"), kMono16, 6, NORM_GAIN, 0.5)),
            "ゲイン修正値 x 0.500000\nコピーを開始します\n\n");
  test::ParsedWav w = test::ParseWav(dir.Read("f.wav"));
  EXPECT_EQ(w.data_size, 6u);
  // Halves are truncated towards zero: -1500.5 becomes -1500 and 3.5 becomes 3.
  EXPECT_EQ(test::Samples16(w.data), (std::vector<int16_t>{500, -1500, 3}));
  // Standard input cannot be rewritten in place.
  CopyJob bad = InPlaceJob(g_Settings, "stdin", kMono16, 6, NORM_GAIN, 0.5);
  EXPECT_EQ(RunJob(bad, 0), "stdin モードで上書きは出来ません。\n");
}

TEST(CopyEngine, SilencePairAroundTheData) {
  TempDir dir;
  std::string data = test::Pcm16({5, 6});
  dir.Write("in.wav", test::BuildWav({.channels = 1}, data));
  CopyJob job = FileJob(dir, kMono16, 4);
  // Silence is counted in bytes: 88200 bytes are 44100 mono 16-bit samples, or one second. Entry 0
  // goes before the data and entry 1 behind it, here a single sample.
  job.pnAddSilence[0] = 88200;
  job.pnAddSilence[1] = 2;
  std::string err = RunJob(job);
  EXPECT_NE(err.find("無音部付加 1 秒\n"), std::string::npos) << err;
  test::ParsedWav w = test::ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(w.data, std::string(88200, '\0') + data + std::string(2, '\0'));
}

TEST(CopyEngine, PipeChildSeesTheEndOfItsInput) {
  TempDir dir;
  std::string data = test::Pcm16(test::Sine16(1000, 9000, 44100, 500, 1));
  dir.Write("in.wav", test::BuildWav({.channels = 1}, data));
  CopyJob job = FileJob(dir, kMono16, static_cast<uint32_t>(data.size()));
  job.bPipeOut = true;
  job.szOutName = "stdout";
  // cat finishes only once the write end of the pipe is closed, so the engine has to close it
  // before waiting for the child.
  job.PipeArgs = {"sh", "-c", "cat > '" + dir.File("piped.wav") + "'"};
  std::string err = RunJob(job);
  // Exit code 0 shows that the child ended by itself, so piped.wav is complete when it is read
  // below.
  EXPECT_NE(err.find("子プロセス停止(0)"), std::string::npos) << err;
  test::ParsedWav w = test::ParseWav(dir.Read("piped.wav"));
  ASSERT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.data, data);
  EXPECT_EQ(w.data_size, data.size());  // the planned size, announced first
}

}  // namespace
}  // namespace sondrix
