#include "segment/split.h"

#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix {
namespace {

struct SplitFixture {
  double times[kSplitTargets] = {};
  uint32_t sizes[kSplitTargets] = {};
  uint32_t frames[2] = {1000, 1000};
  bool marks[2] = {false, false};
  uint64_t split_bytes = 10000;
  SplitInputs in;
  SplitFixture() {
    in.out_format = MakeWavFormat(2, 44100, 16);
    in.split_time = times;
    in.split_byte_list = sizes;
  }
  std::string Check(int k) {
    testing::internal::CaptureStderr();
    SplitCheck(in, k, frames, &split_bytes, marks);
    return test::FromCp932(testing::internal::GetCapturedStderr());
  }
};

TEST(SplitCheck, TargetInsideAFrameEndsAtTheLastWholeFrame) {
  SplitFixture f;
  f.in.out_bytes = 6000;
  f.in.pending_frames = 500;
  // 10002 - 6000 written - 500 x 4 pending = 2002; the odd 2 bytes hold no frame, so the cut comes
  // before them.
  f.split_bytes = 10002;  // 2002 bytes left: 500 whole frames
  EXPECT_EQ(f.Check(0), "\n指定した分割サイズに達しました。切り替えの準備を開始します。\n");
  EXPECT_EQ(f.frames[0], 500u);
  EXPECT_TRUE(f.marks[0]);
  EXPECT_EQ(f.split_bytes, 10002u) << "no entry for the next piece: the size stays";
}

// A piece of a time past 4 GB keeps its whole size (it becomes RF64): the
// switch comes at its byte, not at a 32-bit remainder or limit.
TEST(SplitCheck, TargetPastFourGigabytesEndsThere) {
  SplitFixture f;
  f.split_bytes = SplitTimeBytes(176400, 30000);  // 5.29 GB
  ASSERT_EQ(f.split_bytes, 5292000000u);
  f.in.out_bytes = 5292000000u - 1000;
  f.in.pending_frames = 0;
  f.times[1] = 30000;
  f.Check(0);
  EXPECT_EQ(f.frames[0], 250u);
  EXPECT_TRUE(f.marks[0]);
  EXPECT_EQ(f.split_bytes, 5292000000u);
  SplitFixture below;
  below.split_bytes = 5292000000u;
  below.in.out_bytes = 0xFFFFFFFFu;  // past the 32-bit range, short of the target
  EXPECT_EQ(below.Check(0), "");
  EXPECT_FALSE(below.marks[0]);
  double times[kSplitTargets] = {30000};
  const uint32_t sizes[kSplitTargets] = {};
  EXPECT_EQ(PlannedPieces(10000000000u, MakeWavFormat(2, 44100, 16), f.split_bytes, times, sizes), 2u);
}

TEST(SplitCheck, BelowTheTargetNothingHappens) {
  SplitFixture f;
  // 1000 + 4000 pending + 4000 in the slot = 9000, short of 10000.
  f.in.out_bytes = 1000;
  f.in.pending_frames = 1000;
  EXPECT_EQ(f.Check(1), "");
  EXPECT_EQ(f.frames[1], 1000u);
  EXPECT_FALSE(f.marks[1]);
}

TEST(SplitCheck, PendingSwitchInTheOtherSlotCountsFromZero) {
  SplitFixture f;
  f.marks[0] = true;  // the work slot already ends a file
  f.in.out_bytes = 999999;
  f.in.split_index = 3;
  f.split_bytes = 400;
  f.times[5] = 2.0;  // next = 3 + 1 + 1
  std::string err = f.Check(1);
  EXPECT_EQ(f.frames[1], 100u);
  // 2.0 s x 176400 = 352800 bytes; the message divides by 1024 and drops the fraction: 344.
  EXPECT_EQ(f.split_bytes, 352800u);
  EXPECT_NE(err.find("\n時間指定ファイル分割準備開始[005] -> 2.000000 秒 (344 k byte)\n"),
            std::string::npos)
      << err;
}

TEST(SplitCheck, SizeEntryWinsAndTheLimitKeepsTheLastTarget) {
  SplitFixture f;
  f.in.out_bytes = 20000;
  f.times[1] = 1.0;
  // Piece 1 has both entries; the time alone would give 176400 bytes.
  f.sizes[1] = 8192;
  std::string err = f.Check(0);
  EXPECT_EQ(f.frames[0], 0u) << "already past the target: the slot opens the next piece";
  EXPECT_EQ(f.split_bytes, 8192u);
  EXPECT_NE(err.find("\n出力データサイズ指定ファイル分割[001] -> 8192 byte\n"), std::string::npos);
  SplitFixture g;
  g.in.split_index = 127;
  g.in.out_bytes = 20000;
  // Index 127 leads to piece 128, which must not wrap round to this entry: 9 s would give 1587600
  // bytes.
  g.times[0] = 9.0;
  g.Check(0);
  EXPECT_TRUE(g.marks[0]);
  EXPECT_EQ(g.split_bytes, 10000u);
}

TEST(SplitCheck, SilenceMarkIsNotMeasuredAgain) {
  SplitFixture f;
  f.marks[0] = true;
  // A new measurement would find the target long passed and set this to 0.
  f.frames[0] = 7;
  f.in.out_bytes = 999999;
  EXPECT_EQ(f.Check(0), "");
  EXPECT_EQ(f.frames[0], 7u);
}

TEST(SplitCheck, RealSizeWaitsForTheEncodersFile) {
  test::TempDir dir;
  SplitFixture f;
  f.in.pipe_out = true;
  f.in.real_size = true;
  f.in.out_file_name = dir.File("enc.mp3");
  // The slot's own 4000 bytes already exceed this, so counting them instead of the file would set
  // the mark at once.
  f.split_bytes = 100;
  f.Check(0);
  EXPECT_FALSE(f.marks[0]) << "file not there yet";
  dir.Write("enc.mp3", std::string(99, 'x'));
  f.Check(0);
  EXPECT_FALSE(f.marks[0]);
  dir.Write("enc.mp3", std::string(100, 'x'));
  f.Check(0);
  EXPECT_TRUE(f.marks[0]);
  EXPECT_EQ(f.frames[0], 1000u) << "the split falls after the whole slot";
  // The next slot still sees the same full file; it belongs to the next piece.
  f.Check(1);
  EXPECT_FALSE(f.marks[1]) << "the file that is already ending is not measured again";
}

TEST(SplitCheck, TheLastPieceNumberTakesTheRest) {
  // Far past the target, but no further piece can be numbered.
  SplitFixture f;
  f.in.out_bytes = 20000;
  f.in.split_index = kLastSplitIndex;
  f.Check(0);
  EXPECT_FALSE(f.marks[0]);
  EXPECT_EQ(f.frames[0], 1000u);
  // One number left, already taken by the switch pending in the other slot.
  f.in.split_index = kLastSplitIndex - 1;
  f.marks[1] = true;
  f.Check(0);
  EXPECT_FALSE(f.marks[0]);
  f.marks[1] = false;
  f.Check(0);
  EXPECT_TRUE(f.marks[0]) << "the last number is still given";
  // The same limit in real-size mode.
  test::TempDir dir;
  SplitFixture r;
  r.in.pipe_out = r.in.real_size = true;
  r.in.out_file_name = dir.File("enc.mp3");
  // Twice the target, so only the piece number holds the mark back.
  dir.Write("enc.mp3", std::string(20000, 'x'));
  r.in.split_index = kLastSplitIndex;
  r.Check(0);
  EXPECT_FALSE(r.marks[0]);
}

TEST(SplitTarget, BlockStartShowsTheCurrentPiece) {
  double times[kSplitTargets] = {};
  uint32_t sizes[kSplitTargets] = {};
  uint64_t bytes = 1764000;
  times[0] = 10;
  testing::internal::CaptureStderr();
  ShowSplitTarget(MakeWavFormat(2, 44100, 16), 0, times, sizes, &bytes);
  EXPECT_EQ(test::FromCp932(testing::internal::GetCapturedStderr()),
            "時間指定ファイル分割 -> 10.000000 秒 (1722 k byte)\n");
  sizes[2] = 5000;
  testing::internal::CaptureStderr();
  ShowSplitTarget(MakeWavFormat(2, 44100, 16), 2, times, sizes, &bytes);
  EXPECT_EQ(test::FromCp932(testing::internal::GetCapturedStderr()),
            "出力データサイズ指定ファイル分割 -> 5000 byte\n");
  EXPECT_EQ(bytes, 5000u);
}

// The target of each piece follows the lists: the last entry at or before the
// piece, a size entry before a time entry, the fixed size without lists.
TEST(PieceTarget, FollowsTheListsOfTimesAndSizes) {
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  double times[kSplitTargets] = {};
  uint32_t sizes[kSplitTargets] = {};
  EXPECT_EQ(PieceTarget(102400, 0, f, times, sizes), 102400u);
  EXPECT_EQ(PieceTarget(102400, 70000, f, times, sizes), 102400u);
  times[0] = 0.5;
  times[1] = 2.0;
  sizes[2] = 1001;
  EXPECT_EQ(PieceTarget(0, 0, f, times, sizes), 88200u);
  EXPECT_EQ(PieceTarget(0, 1, f, times, sizes), 352800u);
  EXPECT_EQ(PieceTarget(0, 2, f, times, sizes), 1001u);
  EXPECT_EQ(PieceTarget(0, 3, f, times, sizes), 1001u);  // later pieces keep the last
  times[kSplitTargets - 1] = 1.0;
  // Pieces beyond the table use its last entry, 1.0 s = 176400 bytes, which also outranks the size
  // at 2 because it stands later.
  EXPECT_EQ(PieceTarget(0, 65535, f, times, sizes), 176400u);
  times[2] = 3.0;
  EXPECT_EQ(PieceTarget(0, 2, f, times, sizes), 1001u);
}

}  // namespace
}  // namespace sondrix
