#include "playback/playback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix {
namespace {

// A device that reports open and close at once and a buffer done only when
// the test says so.
struct FakeDevice {
  static inline SoundCallback callback = nullptr;
  static inline bool fail_open = false;
  static inline bool send_open = true;
  static inline std::vector<std::pair<int, std::string>> written;
  static inline std::vector<bool> resets;  // discard flags
  static inline std::atomic<int> closes{0};
  static inline std::atomic<int> writes_before_close{-1};

  static bool Open(int, const SoundFormat&, SoundCallback cb) {
    if (fail_open) return false;
    callback = cb;
    if (send_open) cb(SoundEvent::kOpen, -1);
    return true;
  }
  static bool Write(int buffer, const uint8_t* data, uint32_t bytes) {
    written.emplace_back(buffer, std::string(reinterpret_cast<const char*>(data), bytes));
    return true;
  }
  static void Reset(bool discard) { resets.push_back(discard); }
  static bool Close() {
    writes_before_close = static_cast<int>(written.size());
    ++closes;
    callback(SoundEvent::kClose, -1);
    return true;
  }
  static void Clear() {
    fail_open = false;
    send_open = true;
    written.clear();
    resets.clear();
    closes = 0;
    writes_before_close = -1;
  }
};

const SoundDevice kFake = {FakeDevice::Open, FakeDevice::Write, FakeDevice::Reset, FakeDevice::Close};

class Playback : public testing::Test {
 protected:
  void SetUp() override {
    FakeDevice::Clear();
    SetSoundDeviceForTest(&kFake);
  }
  void TearDown() override {
    PlaybackClose(true);
    SetSoundDeviceForTest(nullptr);
  }
};

const WavFormat kFmt = MakeWavFormat(2, 44100, 16);

TEST_F(Playback, OpenWriteAlternatesBuffersAndCloseWaitsForTheLast) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(PlaybackOpen(-1, kFmt, 64), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), test::Cp932("サウンドデバイス(ID = -1)をオープンしました\n"));
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("abcd"), 4), 1);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("efgh"), 4), 1);
  ASSERT_EQ(FakeDevice::written.size(), 2u);
  EXPECT_EQ(FakeDevice::written[0], (std::pair<int, std::string>{0, "abcd"}));
  EXPECT_EQ(FakeDevice::written[1], (std::pair<int, std::string>{1, "efgh"}));
  // Buffer 0 is still busy: the next write waits until the device is done with it.
  std::thread done([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    PlaybackCallback(SoundEvent::kDone, 0);
  });
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("ijkl"), 4), 1);
  done.join();
  ASSERT_EQ(FakeDevice::written.size(), 3u);
  EXPECT_EQ(FakeDevice::written[2].first, 0);
  // A normal close plays the last block (buffer 0) to the end first.
  std::thread last([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    PlaybackCallback(SoundEvent::kDone, 0);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlaybackClose(false), 1);
  last.join();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), test::Cp932("\n\nサウンドデバイスをクローズしました"));
  EXPECT_EQ(FakeDevice::resets, std::vector<bool>{false});
  EXPECT_EQ(PlaybackDeviceState(), 3);
  // A second close finds no device.
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlaybackClose(false), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(Playback, EmptyBlockIsNeitherQueuedNorBusy) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(PlaybackOpen(3, kFmt, 64), 1);
  EXPECT_EQ(PlaybackWrite(nullptr, 0), 1);
  EXPECT_TRUE(FakeDevice::written.empty());
  // Abort does not wait for busy buffers and discards what is queued.
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("xy"), 2), 1);
  EXPECT_EQ(PlaybackClose(true), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FakeDevice::resets, std::vector<bool>{true});
}

TEST_F(Playback, OpenFailureAndNoOpenNotification) {
  FakeDevice::fail_open = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(PlaybackOpen(2, kFmt, 64), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            test::Cp932("サウンドデバイス(ID = 2)のオープンに失敗しました。\n"
                        "他のプロセスが WAVE デバイスを使用している可能性があります。"));
  EXPECT_EQ(PlaybackClose(true), 0);
  // A device that never reports open: the open succeeds after 2.5 s, every write is refused.
  FakeDevice::fail_open = false;
  FakeDevice::send_open = false;
  testing::internal::CaptureStderr();
  ASSERT_EQ(PlaybackOpen(-1, kFmt, 64), 1);
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("ab"), 2), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(FakeDevice::written.empty());
}

TEST_F(Playback, CloseDuringAWriteWaitsForTheWrite) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(PlaybackOpen(-1, kFmt, 64), 1);
  PlaybackWrite(reinterpret_cast<const uint8_t*>("a"), 1);
  PlaybackWrite(reinterpret_cast<const uint8_t*>("b"), 1);
  // The third write waits on busy buffer 0; a close from another thread must
  // not tear the device down under it: the device is closed only after the
  // write has queued its block. The margins are wide so that a loaded machine
  // still starts the write long before the close.
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    PlaybackClose(true);
  });
  std::thread done([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    PlaybackCallback(SoundEvent::kDone, 0);
  });
  EXPECT_EQ(PlaybackWrite(reinterpret_cast<const uint8_t*>("c"), 1), 1);
  done.join();
  closer.join();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(FakeDevice::written.size(), 3u);
  EXPECT_EQ(FakeDevice::writes_before_close.load(), 3) << "the close waited for the write";
  EXPECT_EQ(FakeDevice::closes.load(), 1);
}

#ifdef SONDRIX_HAVE_ALSA
// Every sample format goes to the device as the file holds it (S16, S24 in
// three bytes, S32, FLOAT, FLOAT64): the file plugin receives the bytes.
TEST(PlaybackAlsa, FilePluginReceivesTheExactBytes) {
  for (const WavFormat& format : {MakeWavFormat(1, 8000, 16), MakeWavFormat(2, 96000, 24),
                                  MakeWavFormat(1, 48000, 32), MakeWavFormat(2, 44100, 32, kTagFloat),
                                  MakeWavFormat(1, 192000, 64, kTagFloat)}) {
    SCOPED_TRACE(testing::Message() << format.wBitsPerSample << " bit, tag " << format.wFormatTag);
    test::TempDir dir;
    const std::string raw = dir.File("played.raw");
    const std::string name = "file:'" + raw + "',raw";
    setenv("SONDRIX_ALSA_DEVICE", name.c_str(), 1);
    SetSoundDeviceForTest(nullptr);
    // Whole frames of a byte pattern; for float a small value in every sample.
    std::string pcm;
    const uint32_t frames = 10080 / format.nBlockAlign;
    for (uint32_t i = 0; i < frames * format.nBlockAlign; ++i) {
      pcm += static_cast<char>(format.wFormatTag == kTagFloat && i % 4 == 3 ? 0x3c : i & 0x7F);
    }
    testing::internal::CaptureStderr();
    int opened = PlaybackOpen(-1, format, 8192);
    std::string err = testing::internal::GetCapturedStderr();
    unsetenv("SONDRIX_ALSA_DEVICE");
    if (!opened) GTEST_SKIP() << "ALSA file plugin not available here: " << test::FromCp932(err);
    testing::internal::CaptureStderr();
    const auto* p = reinterpret_cast<const uint8_t*>(pcm.data());
    const uint32_t half = frames / 2 * format.nBlockAlign;
    PlaybackWrite(p, half);
    PlaybackWrite(p + half, static_cast<uint32_t>(pcm.size()) - half);
    EXPECT_EQ(PlaybackClose(false), 1);
    testing::internal::GetCapturedStderr();
    std::ifstream f(raw, std::ios::binary);
    std::stringstream got;
    got << f.rdbuf();
    // ALSA may pad the last period with silence.
    ASSERT_GE(got.str().size(), pcm.size());
    EXPECT_EQ(got.str().substr(0, pcm.size()), pcm);
    EXPECT_EQ(got.str().substr(pcm.size()).find_first_not_of('\0'), std::string::npos);
  }
}
#endif

}  // namespace
}  // namespace sondrix
