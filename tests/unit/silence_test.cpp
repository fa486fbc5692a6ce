#include "segment/silence.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "platform/recorder.h"
#include "support/encoding.h"
#include "support/stand_in_recorder.h"

namespace sondrix {
namespace {

// Two slots of N frames per channel, as the block loop lays them out.
struct Slots {
  static constexpr uint32_t N = 8;
  std::vector<double> left = std::vector<double>(2 * N, 0.0);
  std::vector<double> right = std::vector<double>(2 * N, 0.0);
  double* ch[2] = {left.data(), right.data()};
  uint32_t frames[2] = {N, N};
  bool marks[2] = {false, false};
  DroppedFrames dropped;
  SilenceState state;

  // Fills slot k from a pattern: '#' sound (1000), '.' silence (0).
  void Fill(int k, const char* pattern, bool right_loud = false) {
    for (uint32_t f = 0; f < N; ++f) {
      left[k * N + f] = pattern[f] == '#' ? 1000.0 + f : 0.0;
      right[k * N + f] = right_loud ? 1000.0 : 0.0;
    }
    frames[k] = N;
    marks[k] = false;
  }
  std::string Run(int k, const SilenceSettings& s) {
    testing::internal::CaptureStderr();
    SilenceDetect(state, ch, 2, &frames[k], k, N, marks, s, &dropped);
    return test::FromCp932(testing::internal::GetCapturedStderr());
  }
};

SilenceSettings Mode(int mode, uint32_t silence_frames) {
  SilenceSettings s;
  s.nSilenceMode = mode;
  s.nSilenceFrames = silence_frames;
  s.nModeSwitchTime = 1000;
  s.nStopTime = 1000;
  s.dSoundLevel = 500;
  s.dSilenceLevel = 500;
  return s;
}

// Mode 2, which turns into mode 3 after five frames of leading silence.
SilenceSettings WaitingMode() {
  SilenceSettings s = Mode(2, 2);
  s.nModeSwitchTime = 5;
  return s;
}

TEST(SilenceDetect, ModeOneSplitsAfterMoreThanTheSilenceLength) {
  Slots s;
  // Three silent frames of a length-2 silence: the split falls at frame 5.
  s.Fill(0, "##...###");
  EXPECT_EQ(s.Run(0, Mode(1, 2)), "\n無音部分を発見しました。切り替えの準備を開始します。\n");
  EXPECT_EQ(s.frames[0], 5u);
  EXPECT_TRUE(s.marks[0]);
  // A run that ends with the slot at exactly the length splits after the slot.
  s.state = SilenceState();  // a new piece
  s.Fill(1, "######..");
  s.Run(1, Mode(1, 2));
  EXPECT_EQ(s.frames[1], 8u);
  EXPECT_TRUE(s.marks[1]);
  // A shorter run carries over without a split; the next slot completes it.
  s.state = SilenceState();  // a new piece
  s.Fill(0, "#######.");
  s.Run(0, Mode(1, 2));
  EXPECT_FALSE(s.marks[0]);
  s.Fill(1, "..######");
  s.Run(1, Mode(1, 2));
  EXPECT_TRUE(s.marks[1]);
  EXPECT_EQ(s.frames[1], 2u);  // 3 silent frames in all: split at frame 2
  EXPECT_EQ(s.state.nState, 1);
}

TEST(SilenceDetect, SuspendTimeLetsFramesPassAfterASplit) {
  Slots s;
  SilenceSettings m = Mode(1, 1);
  m.nSuspendTime = 10;  // more than one slot
  s.Fill(0, "........");
  s.Run(0, m);
  EXPECT_FALSE(s.marks[0]) << "the first 8 of 10 suspended frames pass";
  EXPECT_EQ(s.state.nSkip, 2u);
  s.Fill(1, "........");
  s.Run(1, m);
  // Frames 2.. are scanned: more than 1 silent frame at frame 4.
  EXPECT_TRUE(s.marks[1]);
  EXPECT_EQ(s.frames[1], 4u);
  EXPECT_EQ(s.state.nSkip, 10u);
}

TEST(SilenceDetect, StereoFrameWithOneLoudChannelIsSound) {
  Slots s;
  s.Fill(0, "........", /*right_loud=*/true);
  s.Run(0, Mode(1, 2));
  EXPECT_FALSE(s.marks[0]);
  EXPECT_EQ(s.state.nSilentRun, 0u);
}

TEST(SilenceDetect, ModeTwoWaitsForSoundAndKeepsTheSwitchTime) {
  Slots s;
  const SilenceSettings m = WaitingMode();
  s.Fill(0, "........");
  EXPECT_EQ(s.Run(0, m), "\n分割モードを 1 から 2 に切り替えました\n");
  EXPECT_EQ(s.frames[0], 5u) << "five frames of leading silence kept";
  EXPECT_EQ(s.state.nState, 3);
  s.Fill(1, "........");
  EXPECT_EQ(s.Run(1, m), "");
  EXPECT_EQ(s.frames[1], 0u) << "then silence is dropped up to the first sound";
  s.Fill(0, "...#####");
  s.Run(0, m);
  EXPECT_EQ(s.frames[0], 5u);
  EXPECT_EQ(s.left[0], 1003.0);
  EXPECT_EQ(s.dropped.frames, 3u);
  EXPECT_EQ(s.state.nState, 1);
}

TEST(SilenceDetect, ModeTwoHoldsTheLeadingSilenceToTheSwitchTimeInTheSlotOfTheSound) {
  // Switch time 5, and the silence outlasts it in the slot where the sound
  // begins: its first five frames stay, the rest up to the sound go, as when
  // the switch falls at the end of a silent slot.
  struct Case {
    uint32_t silent_slot;  // frames of an all-silent slot 0 before, or 0
    const char* second;    // slot 1, where the sound begins at frame `sound`
    uint32_t sound, kept_here;
  };
  const Case cases[] = {
      {0, ".......#", 7, 5},
      {3, "....####", 4, 2},
      {5, "..######", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    Slots s;
    const SilenceSettings m = WaitingMode();
    if (c.silent_slot > 0) {
      s.Fill(0, "........");
      s.frames[0] = c.silent_slot;
      EXPECT_EQ(s.Run(0, m), "");
      EXPECT_EQ(s.frames[0], c.silent_slot);
    }
    s.Fill(1, c.second);
    EXPECT_EQ(s.Run(1, m), "\n分割モードを 1 から 2 に切り替えました\n");
    const uint32_t gone = c.sound - c.kept_here;
    EXPECT_EQ(s.frames[1], 8 - gone);
    EXPECT_EQ(s.left[8 + c.kept_here], 1000.0 + c.sound) << "the sound follows the kept silence";
    EXPECT_EQ(s.left[15], 0.0) << "nothing stale behind the count";
    EXPECT_EQ(s.dropped.at, c.kept_here);
    EXPECT_EQ(s.dropped.frames, gone);
    EXPECT_EQ(s.state.nState, 1);
  }
  // Exactly the switch time before the sound: nothing goes and no switch.
  Slots s;
  const SilenceSettings m = WaitingMode();
  s.Fill(0, ".....###");
  EXPECT_EQ(s.Run(0, m), "");
  EXPECT_EQ(s.frames[0], 8u);
  EXPECT_EQ(s.dropped.frames, 0u);
}

TEST(SilenceDetect, ModeTwoAfterSoundSplitsOnceAtTheSilence) {
  Slots s;
  SilenceSettings m = Mode(2, 2);
  s.Fill(0, "..######");
  s.Run(0, m);
  EXPECT_EQ(s.frames[0], 8u);
  EXPECT_EQ(s.state.nState, 1);
  s.Fill(1, "##......");
  s.Run(1, m);
  EXPECT_TRUE(s.marks[1]);
  EXPECT_EQ(s.frames[1], 5u);
  EXPECT_EQ(s.state.nState, 2) << "back to waiting for sound";
  s.Fill(0, "........");
  s.Run(0, m);
  EXPECT_FALSE(s.marks[0]);
}

TEST(SilenceDetect, TheSlotOfTheFirstSoundIsScannedForASilenceToo) {
  // The sound begins and ends in one slot: the split is found there, after
  // three silent frames; mode 3 has dropped the leading silence first.
  struct Case {
    int mode;
    uint32_t frames, dropped;
  };
  for (const Case& c : {Case{2, 7, 0}, Case{3, 5, 2}}) {
    SCOPED_TRACE(c.mode);
    Slots s;
    s.Fill(0, "..##...#");
    EXPECT_EQ(s.Run(0, Mode(c.mode, 2)), "\n無音部分を発見しました。切り替えの準備を開始します。\n");
    EXPECT_TRUE(s.marks[0]);
    EXPECT_EQ(s.frames[0], c.frames);
    EXPECT_EQ(s.dropped.frames, c.dropped);
    EXPECT_EQ(s.state.nState, c.mode) << "the next piece starts with the mode again";
  }
}

TEST(SilenceDetect, HeadCutStartsAtTheFirstSoundOnly) {
  Slots s;
  SilenceSettings m = Mode(4, 2);
  s.Fill(0, "........");
  s.Run(0, m);
  EXPECT_EQ(s.frames[0], 0u);
  s.Fill(1, ".....#..");
  s.Run(1, m);
  EXPECT_EQ(s.frames[1], 3u);
  EXPECT_EQ(s.left[8], 1005.0);
  EXPECT_EQ(s.state.nState, 0);
  s.Fill(0, "........");
  s.Run(0, m);
  EXPECT_EQ(s.frames[0], 8u) << "later silence stays";
}

TEST(SilenceDetect, RecorderStopIsAnnouncedOnlyWithARecorder) {
  Slots s;
  SilenceSettings m = Mode(5, 0);
  m.nStopTime = 10;
  s.Fill(0, "........");
  EXPECT_EQ(s.Run(0, m), "");
  s.Fill(1, "........");
  EXPECT_EQ(s.Run(1, m), "") << "hTarvokWnd 0: nothing is sent or printed";
  EXPECT_EQ(s.state.nSilentRun, 16u);
  // 1 is never signalled (it would be init), but the notice is printed.
  m.hTarvokWnd = 1;
  s.Fill(0, "........");
  EXPECT_EQ(s.Run(0, m), "\nタルボクの録音を停止します…\n");
  s.Fill(1, "#.......");
  EXPECT_EQ(s.Run(1, m), "");
  EXPECT_EQ(s.state.nSilentRun, 0u);
}

}  // namespace
}  // namespace sondrix

namespace sondrix {
namespace {

TEST(RecorderStop, TheRecorderGetsAnInterrupt) {
  // A stand-in recorder: sleeps until it is told to stop.
  pid_t pid = test::StartStandInRecorder({"sleep", "30"});
  ASSERT_GE(pid, 0);
  testing::internal::CaptureStderr();
  RecorderStop(static_cast<uint32_t>(pid));
  EXPECT_EQ(test::FromCp932(testing::internal::GetCapturedStderr()), "\nタルボクの録音を停止します…\n");
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

TEST(RecorderStop, ThisProgramIsNeverTheRecorder) {
  // A -tarvok number that is our own id would interrupt the run itself (this
  // test process would end here); 0 is no recorder.
  EXPECT_FALSE(SendRecorderStop(static_cast<uint32_t>(getpid())));
  EXPECT_FALSE(SendRecorderStop(0));
}

TEST(RecorderStop, ANewProcessWithTheEndedRecordersIdIsNeverSignalled) {
  // The recorder is bound, ends and is reaped; the next process is then
  // given the same id (the kernel's last-id counter, root only). The stop
  // must not reach it.
  const pid_t first = test::StartStandInRecorder({"sleep", "30"});
  ASSERT_GT(first, 1);
  BindRecorder(static_cast<uint32_t>(first));
  int status = 0;
  kill(first, SIGKILL);
  ASSERT_EQ(waitpid(first, &status, 0), first);
  pid_t second = -1;
  for (int attempt = 0; attempt < 20 && second != first; ++attempt) {
    if (second > 0) {
      kill(second, SIGKILL);
      waitpid(second, &status, 0);
    }
    FILE* last = std::fopen("/proc/sys/kernel/ns_last_pid", "w");
    if (last == nullptr) GTEST_SKIP() << "the last process id cannot be set here (needs root)";
    std::fprintf(last, "%d", first - 1);
    if (std::fclose(last) != 0) GTEST_SKIP() << "the last process id cannot be set here";
    second = test::StartStandInRecorder({"sleep", "30"});
    ASSERT_GT(second, 0);
  }
  if (second != first) {
    kill(second, SIGKILL);
    waitpid(second, &status, 0);
    GTEST_SKIP() << "another process took the id first";
  }
  EXPECT_FALSE(SendRecorderStop(static_cast<uint32_t>(first)));
  usleep(100000);
  EXPECT_EQ(waitpid(second, &status, WNOHANG), 0) << "the newcomer was interrupted";
  kill(second, SIGKILL);
  waitpid(second, &status, 0);
}

}  // namespace
}  // namespace sondrix
