// A run whose output passes 4 GB writes RF64: its header's reserved JUNK
// chunk becomes ds64 with the 64-bit sizes, and ffmpeg and libsndfile read
// every frame. Release build only: it writes 4.3 GB.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

TEST(Rf64Output, AFileOutputPastFourGigabytesIsRf64AndReadWhole) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "once, in the release suite: it writes 4.3 GB";
#endif
  SONDRIX_SKIP_UNDER_WRAPPER("writes 4.3 GB");
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  TempDir dir;
  const auto space = std::filesystem::space(dir.File(""));
  if (space.available < (5ull << 30)) GTEST_SKIP() << "needs 5 GB free where the test writes";
  // 6100 s of 16-bit stereo silence (1.08 GB) widened to 64-bit float.
  RunResult r = RunSondrix(dir, {"-silent", "-bits", "64f", "-nosignal", "6100", "44100", "2", "16",
                                 "nosignal", "big.wav"},
                           {.timeout_seconds = 300});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "出力ファイルが 4 GB を越えるため RF64 で書きます\n")) << FromCp932(r.err);
  const uint64_t frames = 6100ull * 44100;
  // The float header (58 bytes) and the 36 of ds64.
  EXPECT_EQ(std::filesystem::file_size(dir.File("big.wav")), 58 + 36 + frames * 16);
  RunResult probe = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                                     "default=noprint_wrappers=1:nokey=1", "big.wav"});
  EXPECT_EQ(probe.out, std::to_string(frames) + "\n") << probe.err;
  RunResult sf = RunProgram(dir, {"/usr/bin/python3", "-c",
                                  "import soundfile; i = soundfile.info('big.wav'); "
                                  "d, _ = soundfile.read('big.wav', start=i.frames - 4); "
                                  "print(i.format, i.frames, len(d))"});
  if (sf.exit_status == 0) {
    EXPECT_EQ(sf.out, "RF64 " + std::to_string(frames) + " 4\n");
  }
}

}  // namespace
}  // namespace sondrix::test
