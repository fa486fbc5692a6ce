// The demo job of `make demo`: no input file, a WAV left in the current
// directory, its -info report shown.
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/tone.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

TEST(Demo, WritesDemoWavIntoTheCurrentDirectoryAndReportsOnIt) {
  SONDRIX_SKIP_UNDER_WRAPPER("the demo is a bash script for the Linux program");
  TempDir dir;
  RunResult r = RunProgram(dir, {"bash", std::string(SONDRIX_SOURCE_DIR) + "/scripts/demo.sh", SondrixBinary()},
                           {.env = {"SONDRIX_CHARSET=utf-8"}});
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wrote " + dir.File("demo.wav")), std::string::npos) << r.out;
  // Its own run warns of nothing.
  EXPECT_EQ(r.err.find("[警告]"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("遷移帯域"), std::string::npos) << r.err;
  // The -info report of the file: 5 s of 44100 Hz stereo.
  EXPECT_NE(r.err.find("再生時間 -> 5.00 秒"), std::string::npos) << r.err;

  const ParsedWav wav = ParseWav(dir.Read("demo.wav"));
  ASSERT_TRUE(wav.ok) << wav.error;
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.bits, 16);
  EXPECT_EQ(wav.data_size, 5u * 44100 * 4);
  // Tones of 10^(90/20)/2 = 15811 and 10^(84/20)/2 = 7925: the low-pass at
  // 1000 Hz keeps the 440 Hz tone and takes the 3000 Hz one down by more
  // than 30 dB. One second from the middle, in whole periods of both.
  const std::vector<int16_t> s = Samples16(wav.data);
  for (int channel : {0, 1}) {
    EXPECT_GT(ToneAmplitude(s, 2, channel, 440, 44100, 44100, 44100), 0.5 * 15811) << channel;
    EXPECT_LT(ToneAmplitude(s, 2, channel, 3000, 44100, 44100, 44100), 7925 * 0.0316) << channel;
  }
}

}  // namespace
}  // namespace sondrix::test
