#include "engine/block_arithmetic.h"

#include <gtest/gtest.h>

namespace sondrix {
namespace {

TEST(FillSize, TakesWhatIsLeftOfTheSegmentAndNeverWraps) {
  struct Case {
    bool endless;
    uint64_t left, out;
    uint32_t mix, prev, expected;
  };
  const uint32_t buf = 4096;
  const Case cases[] = {
      {false, 100000, 0, 1, 0, 4096},         // plenty left: a whole buffer
      {false, 10000, 4096, 1, 4096, 1808},    // the last, short fill
      {false, 8192 + 4096, 4096, 1, 4096, 4096},  // exactly one buffer left
      {false, 8192, 4096, 1, 4096, 0},        // all taken: an empty fill ends the segment
      {false, 10000, 3000, 2, 2000, 2000},    // -mix: two input bytes per output byte
      {false, 10000, 9000, 1, 4000, 0},       // more written than read (resampling): no wrap
      {false, 1000, 0, 2, 4096, 0},
      {true, 10, 9000, 1, 4000, 4096},        // endless ignores the segment
      {false, 0x1'0000'0000ull + 5000, 0x1'0000'0000ull, 1, 0, 4096},  // past 4 GiB
      {false, 0x1'0000'0000ull + 500, 0x1'0000'0000ull, 1, 0, 500},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillSize(c.endless, buf, c.left, c.mix, c.out, c.prev), c.expected)
        << "left " << c.left << " out " << c.out << " prev " << c.prev;
  }
}

TEST(FetchSize, CarriedBytesAndTheEndOfTheSegment) {
  struct Case {
    bool endless;
    uint32_t fill, carried;
    bool alone;
    uint64_t unread;
    uint32_t expected;
  };
  const Case cases[] = {
      {false, 4096, 0, false, 100000, 4096},
      {false, 4096, 1000, false, 100000, 3096},  // read behind the carried bytes
      {false, 1000, 3000, false, 100000, 0},     // carried bytes already cover the fill: no wrap
      {false, 4096, 1000, true, 100000, 0},      // carried bytes make the fill on their own
      {false, 4096, 0, true, 100000, 4096},
      {false, 4096, 0, false, 100, 100},         // never past the segment's unread bytes
      {false, 4096, 0, false, 0, 0},
      {true, 4096, 0, false, 100, 4096},         // endless reads on to the end of the input
      {true, 4096, 5000, false, 0, 0},
      {true, 4096, 4, true, 100, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FetchSize(c.endless, c.fill, c.carried, c.alone, c.unread), c.expected)
        << "fill " << c.fill << " carried " << c.carried << " alone " << c.alone << " unread "
        << c.unread;
  }
}

TEST(StageOffsets, LaterLookAheadStagesAddTheirLengths) {
  RunSettings s;
  s.nFirLength = 63;
  s.nEqLength = 127;
  s.nTfLength = 2048;
  s.nAdpLength = 127;
  s.nAdpLate = 2048;

  StageOffsets none = ComputeStageOffsets(s);
  EXPECT_EQ(none.adaptive + none.equaliser + none.transform + none.fir + none.reach, 0u);

  s.bFir = s.bEq = s.bTf = s.bAdp = true;
  StageOffsets all = ComputeStageOffsets(s);
  EXPECT_EQ(all.fir, 0u);
  EXPECT_EQ(all.transform, 63u);
  EXPECT_EQ(all.equaliser, 1024u + 63u);
  EXPECT_EQ(all.adaptive, 63u + 127u + 1024u);
  EXPECT_EQ(all.reach, 1214u + 127u + 2048u);  // the adaptive filter writes furthest

  s.bTf = s.bAdp = false;  // FIR and equaliser only
  StageOffsets fe = ComputeStageOffsets(s);
  EXPECT_EQ(fe.equaliser, 63u);
  EXPECT_EQ(fe.reach, 63u + 127u);

  s.bEq = false;
  s.bFir = false;
  s.bTf = true;  // a transform frame alone
  EXPECT_EQ(ComputeStageOffsets(s).reach, 2048u);
}

TEST(SmallestBufferKb, PowerOfTwoHoldingTheReach) {
  EXPECT_EQ(SmallestBufferKb(0, 4), 4u);
  EXPECT_EQ(SmallestBufferKb(1024, 4), 4u);
  EXPECT_EQ(SmallestBufferKb(1025, 4), 8u);
  EXPECT_EQ(SmallestBufferKb(3389, 4), 16u);
  EXPECT_EQ(SmallestBufferKb(3389, 1), 4u);
  EXPECT_EQ(SmallestBufferKb(70000, 4), 512u);
}

}  // namespace
}  // namespace sondrix
