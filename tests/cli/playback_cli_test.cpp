#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Built without ALSA no device ever opens: only the failure can be shown.
#ifdef SONDRIX_HAVE_ALSA
#define SKIP_WITHOUT_ALSA() (void)0
#else
#define SKIP_WITHOUT_ALSA() GTEST_SKIP() << "built without ALSA: no sound device opens"
#endif

// A device that writes what it plays to raw: natively the ALSA file plug-in
// that SONDRIX_ALSA_DEVICE names; under wine the same plug-in as ALSA's
// default device, opened by wine's ALSA driver (loaded for this run only:
// the test script keeps the sound drivers off).
std::vector<std::string> RecordingDevice(const TempDir& dir, const std::string& raw) {
  if (!UnderWrapper()) return {"SONDRIX_ALSA_DEVICE=file:'" + raw + "',raw"};
  dir.Write("asound.conf", "pcm.!default { type file slave.pcm \"null\" file \"" + raw +
                               "\" format \"raw\" }\n");
  return {"ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:" + dir.File("asound.conf"),
          "WINEDLLOVERRIDES=winepulse.drv,wineoss.drv=d;mscoree,mshtml="};
}

TEST(PlaybackCli, DeviceReceivesTheConvertedSamples) {
  SKIP_WITHOUT_ALSA();
  TempDir dir;
  std::vector<int16_t> s = Sine16(440, 20000, 22050, 30000, 2);
  dir.Write("in.wav", BuildWav({.rate = 22050}, Pcm16(s)));
  const std::string raw = dir.File("played.raw");
  RunResult r = RunSondrix(dir, {"-silent", "-vol", "0.5", "in.wav", "waveout"},
                           {.env = RecordingDevice(dir, raw)});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("サウンドデバイス(ID = -1)をオープンしました\n")), std::string::npos);
  EXPECT_NE(r.err.find(Cp932("\n\nサウンドデバイスをクローズしました")), std::string::npos);
  EXPECT_TRUE(r.out.empty()) << "no audio on stdout";
  std::vector<int16_t> played = Samples16(dir.Read("played.raw"));
  ASSERT_GE(played.size(), s.size());
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(played[i], static_cast<int16_t>(s[i] * 0.5)) << i;
  for (size_t i = s.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "only padding follows";
}

// A card that does not exist, and the default device where there is none
// (the ALSA name forced to nothing; under wine no sound driver is loaded).
TEST(PlaybackCli, DeviceThatCannotOpenFailsTheRun) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16({1, 2, 3, 4})));
  for (const char* id : {"7", "-1"}) {
    SCOPED_TRACE(id);
    RunResult r = RunSondrix(dir, {"-silent", "-device", id, "in.wav", "waveout"},
                             {.env = {"SONDRIX_ALSA_DEVICE=no_such_device"}});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.timed_out);
    EXPECT_NE(r.err.find(Cp932("サウンドデバイス(ID = " + std::string(id) +
                               ")のオープンに失敗しました。\n"
                               "他のプロセスが WAVE デバイスを使用している可能性があります。")),
              std::string::npos)
        << FromCp932(r.err);
    EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << "no foreign diagnostics";
  }
}

TEST(PlaybackCli, OnlyMinusOneChoosesTheDefaultDevice) {
  SKIP_WITHOUT_ALSA();
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16({1, 2, 3, 4})));
  // ALSA reads ~/.asoundrc: here the default device is one that always opens.
  dir.Write(".asoundrc", "pcm.!default { type null }\n");
  const RunOptions home = {.env = UnderWrapper() ? RecordingDevice(dir, dir.File("played.raw"))
                                                 : std::vector<std::string>{"HOME=" + dir.path()}};
  RunResult r = RunSondrix(dir, {"-silent", "-device", "-1", "in.wav", "waveout"}, home);
  EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_NE(r.err.find(Cp932("サウンドデバイス(ID = -1)をオープンしました\n")), std::string::npos);
  // Any other negative number is no device at all.
  r = RunSondrix(dir, {"-silent", "-device", "-2", "in.wav", "waveout"}, home);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find(Cp932("サウンドデバイス(ID = -2)のオープンに失敗しました。\n")), std::string::npos)
      << FromCp932(r.err);
}

// An interrupt while playing closes the device at once and ends the run.
// A device that stalls (here the file plug-in writing into a FIFO whose
// reader never reads): the playback waits have a bound, so an interrupt
// still ends the run by its signal (before, the run never ended). SIGTERM:
// a background job of a shell without job control ignores SIGINT.
TEST(PlaybackCli, InterruptEndsARunOnAStalledDevice) {
  SKIP_WITHOUT_ALSA();
  SONDRIX_SKIP_UNDER_WRAPPER("a FIFO behind the ALSA file plug-in");
  TempDir dir;
  dir.Write("in.wav", BuildWav({.rate = 22050}, Pcm16(Sine16(440, 9000, 22050, 22050 * 60, 2))));
  ASSERT_EQ(mkfifo(dir.File("stall").c_str(), 0644), 0);
  // The reader holds the FIFO open and never reads; the run is interrupted
  // once the device has been open for a moment.
  const std::string script =
      "sleep 60 < stall & r=$!; SONDRIX_ALSA_DEVICE=\"file:'stall',raw\" \"$0\" -silent in.wav waveout & "
      "p=$!; sleep 1; kill -TERM $p; wait $p; s=$?; kill $r; exit $s";
  RunResult r = RunProgram(dir, {"sh", "-c", script, SondrixBinary()}, {.timeout_seconds = 30});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_status, 128 + SIGTERM) << FromCp932(r.err);
}

TEST(PlaybackCli, InterruptClosesTheDevice) {
  SONDRIX_SKIP_UNDER_WRAPPER("a POSIX SIGINT is no console interrupt for a program under wine");
  SKIP_WITHOUT_ALSA();
  TempDir dir;
  const std::string raw = dir.File("played.raw");
  int in[2], err[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t pid = StartSondrix({"-silent", "-buf", "4", "stdin", "waveout"}, in[0], -1, err[1],
                                 {.env = {"SONDRIX_ALSA_DEVICE=file:'" + raw + "',raw"},
                                  .unblock_signals = true});
  ASSERT_GE(pid, 0);
  close(in[0]);
  close(err[1]);
  // A stream that stays open: the run is still going when the interrupt comes.
  std::string head = BuildWav({.channels = 1, .rate = 8000, .data_size = 0},
                              Pcm16(std::vector<int16_t>(8000, 100)));
  ASSERT_EQ(write(in[1], head.data(), head.size()), static_cast<ssize_t>(head.size()));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(pid, SIGINT);
  const std::string text = ReadToEnd(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  close(in[1]);
  close(err[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  std::string utf8 = FromCp932(text);
  size_t closed = utf8.find("サウンドデバイスをクローズしました");
  size_t stopped = utf8.find("\n強制停止しました\n");
  EXPECT_NE(closed, std::string::npos) << utf8;
  EXPECT_NE(stopped, std::string::npos) << utf8;
  EXPECT_LT(closed, stopped);
}

}  // namespace
}  // namespace sondrix::test
