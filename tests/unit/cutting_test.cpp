/*
 * Puts cut times or byte ranges into the global g_Settings, lets ComputeCutBlocks turn them into
 * blocks and checks the blocks, their total and the text on stderr. The fixture resets the
 * settings to a 60-second stereo file; Times, Bytes and Wide then overwrite parts of them, Run
 * makes the call and Blocks reads the result back. Typed byte positions and computed blocks share
 * the fields nCutStartByte and nCutSizeByte, so a second computation without a reset would start
 * from the results of the first.
 */
#include "segment/cutting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/message.h"
#include "settings/run_settings.h"
#include "support/encoding.h"
#include "support/messages.h"

namespace sondrix {
namespace {

// The refusal texts are UTF-8 and keep their line end, because the table test compares them with
// the very end of the captured text.
const std::string kTailTooLong = "-cuttail オプションで再生時間よりも大きい値が指定されています\n";
const std::string kStartAfterEnd = "コピー開始位置は終了位置より早くして下さい\n";
const std::string kBeforePreviousEnd = "コピー開始位置は前のプロックの終了位置より遅くして下さい\n";
const std::string kBeyondFile = "コピーサイズがファイルサイズを越えています\n";
const std::string kOverlap = "コピー開始位置が前のプロックと重なっています\n";

// Bytes per second: 44100 frames of 4 bytes. The largest product used here, 180 * kSecond =
// 31752000, stays far below 2^32.
constexpr uint32_t kSecond = 176400;  // 44100 Hz, 16-bit stereo
// One more than a uint32_t can hold. Its low 32 bits are zero, so a position of kPast4G + 144 cut
// to 32 bits becomes 144.
constexpr uint64_t kPast4G = uint64_t{1} << 32;

struct Outcome {
  bool ok = false;
  std::string err;  // stderr as UTF-8
};

class Cutting : public testing::Test {
 protected:
  test::Utf8Messages utf8_;
  void SetUp() override {
    // The settings are global and outlive the fixture object, so values left by the test before
    // must go first.
    ResetRunSettings();
    // A 60-second 44100 Hz 16-bit stereo file behind a 44-byte header.
    g_Settings.InFormat = MakeWavFormat(2, 44100, 16);
    g_Settings.nHeaderSize = 44;
    g_Settings.nDataSize = 60 * kSecond;
    // One block with no times or bytes set stands for "no cut" and yields the whole data.
    g_Settings.nCutBlocks = 1;
  }

  static Outcome Run() {
    Outcome o;
    testing::internal::CaptureStderr();
    // The call prints the block positions itself, so the capture has to be running by now.
    const CutRefusal refusal = ComputeCutBlocks(g_Settings);
    o.ok = refusal == CutRefusal::kNone;
    // ComputeCutBlocks returns the refusal without its text. Printing it here, inside the same
    // capture, puts it after the lines of the blocks handled so far.
    if (!o.ok) Error("%s", CutRefusalText(refusal));  // as the settings check prints it
    o.err = testing::internal::GetCapturedStderr();
    return o;
  }
  static void Times(std::vector<std::pair<double, double>> blocks) {
    // The block count follows the list. The byte fields keep their reset values, so whether a time
    // above zero is present decides which form is used.
    g_Settings.nCutBlocks = static_cast<int16_t>(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      g_Settings.dCutStart[i] = blocks[i].first;
      g_Settings.dCutEnd[i] = blocks[i].second;
    }
  }
  // The second number of each pair is a size, not an end position: {1000, 4001} asks for the bytes
  // from 1000 up to 5001.
  static void Bytes(std::vector<std::pair<uint64_t, uint64_t>> blocks) {
    g_Settings.nCutBlocks = static_cast<int16_t>(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
      g_Settings.nCutStartByte[i] = blocks[i].first;
      g_Settings.nCutSizeByte[i] = blocks[i].second;
    }
  }
  // An RF64 input of 4 GB and 40000 bytes, 16-bit stereo at 48 kHz.
  static void Wide() {
    // One second is 192000 bytes here, so the data lasts about 22369.83 s. The time cases past 4
    // GB are placed just before and just after that point.
    g_Settings.InFormat = MakeWavFormat(2, 48000, 16);
    g_Settings.nHeaderSize = 80;
    g_Settings.nDataSize = kPast4G + 40000;
  }
  static std::vector<std::pair<uint64_t, uint64_t>> Blocks() {
    std::vector<std::pair<uint64_t, uint64_t>> b;
    // Reads as many entries as the computed count gives, so a count of 0 yields an empty list.
    for (int i = 0; i < g_Settings.nCutBlocks; ++i)
      b.emplace_back(g_Settings.nCutStartByte[i], g_Settings.nCutSizeByte[i]);
    return b;
  }
};

TEST_F(Cutting, TimeBlockPrintsTimesThenBytes) {
  Times({{10, 20}});
  Outcome o = Run();
  ASSERT_TRUE(o.ok) << o.err;
  // The time lines come first and the byte lines follow under a second "[block 1]". 10 s * 176400
  // + 44 = 1764044, and 1764000 / 1024 = 1722.7 is printed as 1722.
  EXPECT_EQ(o.err,
            "[block 1]\n"
            "コピー開始位置 -> 10.000000 秒\n"
            "コピー終了位置 -> 20.000000 秒\n"
            "[block 1]\n"
            "コピー開始位置 -> 1764044 byte (10 秒)\n"
            "コピーサイズ -> 1764000 byte (1722 k byte , 10 秒)\n");
  EXPECT_EQ(Blocks(), (std::vector<std::pair<uint64_t, uint64_t>>{{1764044, 1764000}}));
  EXPECT_EQ(g_Settings.nTotalBytes, 1764000u);
}

TEST_F(Cutting, ByteBlockPrintout) {
  // The start lies 956 bytes into the data, which is 239 whole frames, so it stays. The size 4001
  // drops to 4000. No time lines are printed for a block given in bytes.
  Bytes({{1000, 4001}});
  Outcome o = Run();
  ASSERT_TRUE(o.ok) << o.err;
  EXPECT_EQ(o.err,
            "[block 1]\n"
            "コピー開始位置 -> 1000 byte (0 秒)\n"
            "コピーサイズ -> 4000 byte (3 k byte , 0 秒)\n");
}

struct CutCase {
  const char* name;
  // Runs after the reset, so a case states just what differs from the 60-second file.
  std::function<void()> set;
  std::string refusal;  // empty: accepted with these blocks
  std::vector<std::pair<uint64_t, uint64_t>> blocks;
};

TEST_F(Cutting, Cases) {
  using S = RunSettings;
  S& s = g_Settings;
  // A const integer with a constant initialiser can be read in a lambda that captures nothing, as
  // the case "-cutb past the end" does.
  const uint32_t whole = 60 * kSecond;
  // With -cuttail the second time counts back from the end: 5 and 3 on 60 s keep 5 to 57, so 52 s.
  const std::vector<CutCase> cases = {
      {"no cut: the whole data", [] {}, "", {{44, whole}}},
      {"-cut 0 0 is the whole data", [] { Times({{0, 0}}); }, "", {{44, whole}}},
      {"-cut 5 0 runs backwards", [] { Times({{5, 0}}); }, kStartAfterEnd, {}},
      {"equal times give an empty block", [] { Times({{7, 7}}); }, "", {{44 + 7 * kSecond, 0}}},
      {"-cuttail 5 3 keeps 5..57",
       [&] { Times({{5, 3}}); s.bCutTail = true; }, "", {{44 + 5 * kSecond, 52 * kSecond}}},
      {"-cuttail 0 70 is longer than the file",
       [&] { Times({{0, 70}}); s.bCutTail = true; }, kTailTooLong, {}},
      {"-cutm blocks that overlap in time",
       [] { Times({{10, 20}, {15, 30}}); }, kBeforePreviousEnd, {}},
      {"-cutm blocks that touch",
       [] { Times({{10, 20}, {20, 30}}); }, "",
       {{44 + 10 * kSecond, 10 * kSecond}, {44 + 20 * kSecond, 10 * kSecond}}},
      // Block 0 has no time above zero, so the byte form is used: block 1
      // then starts at byte 0, inside block 0.
      {"-cutm 2 0 0 10 20 falls back to bytes",
       [] { Times({{0, 0}, {10, 20}}); }, kOverlap, {}},
      {"time block past the end of the data", [] { Times({{50, 61}}); }, kBeyondFile, {}},
      {"time block ending exactly at the end", [] { Times({{50, 60}}); }, "",
       {{44 + 50 * kSecond, 10 * kSecond}}},
      {"clock time 0:1:30 to 0:2:0 (already seconds)", [&] {
         // Made longer because a block ending at 120 s would be beyond the default 60 s.
         s.nDataSize = 180 * kSecond;
         Times({{90, 120}});
       }, "", {{44 + 90 * kSecond, 30 * kSecond}}},
      {"-cutb rounds down to whole frames", [] { Bytes({{1001, 4003}}); }, "", {{1000, 4000}}},
      {"-cutb 0 0 is the whole data", [] { Bytes({{0, 0}}); }, "", {{44, whole}}},
      {"-cutb past the end", [] { Bytes({{44, whole + 4}}); }, kBeyondFile, {}},
      {"-cutmb blocks that touch", [] { Bytes({{44, 400}, {444, 400}}); }, "",
       {{44, 400}, {444, 400}}},
      {"-cutmb blocks that overlap", [] { Bytes({{44, 400}, {440, 400}}); }, kOverlap, {}},
      {"-cutm 0: no blocks", [&] { s.nCutBlocks = 0; }, "", {}},
      {"8-bit mono needs no rounding", [&] {
         // A frame is one byte here, so the odd start and the odd size both survive.
         s.InFormat = MakeWavFormat(1, 8000, 8);
         s.nDataSize = 8000;
         Bytes({{1001, 3}});
       }, "", {{1001, 3}}},
      // A format chunk with its 2-byte extension puts the data at byte 46:
      // the frames are counted from there, not from the start of the file.
      {"data at byte 46: no cut", [&] { s.nHeaderSize = 46; }, "", {{46, whole}}},
      {"data at byte 46: time block", [&] {
         s.nHeaderSize = 46;
         Times({{10, 20}});
       }, "", {{46 + 10 * kSecond, 10 * kSecond}}},
      {"data at byte 46: -cutb rounds down to its frames", [&] {
         // 1001 - 46 = 955 bytes into the data, rounded down to 952, gives position 998.
         s.nHeaderSize = 46;
         Bytes({{1001, 4003}});
       }, "", {{998, 4000}}},
      {"data at byte 46: -cutb inside the header", [&] {
         // Frame positions counted back from 46 are 2, 6, 10 and so on. Byte 1 lies below the
         // first of them, so the block starts at 2.
         s.nHeaderSize = 46;
         Bytes({{1, 8}});
       }, "", {{2, 8}}},
      {"data at byte 46 on stdin", [&] {
         s.nHeaderSize = 46;
         s.bStdin = true;
       }, "", {{46, whole}}},
      // Standard input cannot be positioned: the cut is ignored and the data
      // rounded down to whole frames.
      {"stdin ignores the cut", [&] {
         s.bStdin = true;
         // 1003 bytes hold 250 whole frames. The times 10 to 20 lie far past this data and still
         // cause no refusal.
         s.nDataSize = 1003;
         Times({{10, 20}});
       }, "", {{44, 1000}}},

      // A data size past 4 GB (an RF64 input) takes whole 64-bit positions;
      // a file that ends within 32 bits keeps their low 32 bits as typed.
      {"-cutb past 4 GB of a file past it", [&] { Wide(); Bytes({{80 + kPast4G, 40000}}); }, "",
       {{80 + kPast4G, 40000}}},
      {"-cutb typed past 4 GB on a smaller file", [] { Bytes({{kPast4G + 144, 400}}); }, "", {{144, 400}}},
      {"-cutb size beyond a file past 4 GB", [&] { Wide(); Bytes({{80 + kPast4G, 40004}}); }, kBeyondFile, {}},
      {"-cutb negative on a file past 4 GB", [&] { Wide(); Bytes({{UINT64_MAX, 8}}); }, kBeyondFile, {}},
      {"-cutb 0 0 on a file past 4 GB", [&] { Wide(); Bytes({{0, 0}}); }, "", {{80, kPast4G + 40000}}},
      // 22369.75 s is byte 4294992000 of 16-bit stereo at 48 kHz.
      {"time block past 4 GB", [&] { Wide(); Times({{22369.75, 22369.8125}}); }, "",
       {{80 + 4294992000u, 12000}}},
      {"time block beyond a file past 4 GB", [&] { Wide(); Times({{22369.75, 22370}}); }, kBeyondFile, {}},
      {"stdin past 4 GB: one block of whole frames", [&] {
         Wide();
         s.bStdin = true;
         // Added after Wide, which assigns the size anew. The three bytes are less than a frame
         // and must drop out.
         s.nDataSize += 3;
       }, "", {{80, kPast4G + 40000}}},

      // Sizes beyond 32 bits must not wrap into the file.
      {"-cutb whose end wraps past 2^32", [] { Bytes({{4294967292u, 8}}); }, kBeyondFile, {}},
      {"huge time", [] { Times({{0, 1e300}}); }, kBeyondFile, {}},
      {"infinite time", [] { Times({{1, HUGE_VAL}}); }, kBeyondFile, {}},
      {"NaN time", [] { Times({{std::nan(""), 10}}); }, kBeyondFile, {}},
      // Negative times.
      {"negative start of block 0", [] { Times({{-5, 10}}); }, kBeyondFile, {}},
      {"negative block after a block", [] { Times({{1, 2}, {-5, -3}}); }, kBeforePreviousEnd, {}},
      {"negative end", [] { Times({{1, -2}}); }, kStartAfterEnd, {}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework has called SetUp once for the whole test; the cases share the global settings,
    // so each needs a reset of its own.
    SetUp();
    c.set();
    Outcome o = Run();
    EXPECT_EQ(o.ok, c.refusal.empty()) << o.err;
    if (!c.refusal.empty()) {
      // If the output were shorter than the refusal, the subtraction below would wrap around and
      // substr would throw.
      ASSERT_GE(o.err.size(), c.refusal.size());
      EXPECT_EQ(o.err.substr(o.err.size() - c.refusal.size()), c.refusal);
      // After a refusal the block fields are not a result, so they are not compared.
      continue;
    }
    EXPECT_EQ(Blocks(), c.blocks);
    // Summed in 64 bits because some cases keep more than 4 GB.
    uint64_t total = 0;
    for (auto& b : c.blocks) total += b.second;
    EXPECT_EQ(s.nTotalBytes, total);
  }
}

// The time block that a 32-bit size would wrap back into the file.
TEST_F(Cutting, WrappedTimeBlockIsRefused) {
  // About 1073786490 frames, or 4295145960 bytes. Less 2^32 that leaves roughly 178660 bytes,
  // about one second, which would pass as a valid block.
  const double end = 24348.9;
  const uint64_t frames = static_cast<uint64_t>(std::trunc(44100.0 * end));
  const uint64_t size = frames * 4;
  // Checks the premise first: without a size above 32 bits the refusal below would prove nothing.
  ASSERT_GT(size, UINT32_MAX);
  // In 32 bits this block would fit the file.
  ASSERT_LE(static_cast<uint32_t>(size) + 44u, 44u + g_Settings.nDataSize);
  Times({{0.0, end}});
  g_Settings.dCutStart[0] = 0;
  Outcome o = Run();
  EXPECT_FALSE(o.ok);
  EXPECT_NE(o.err.find(kBeyondFile), std::string::npos) << o.err;
}

// The printout goes block by block: a refusal stops after the failing one.
TEST_F(Cutting, RefusalStopsThePrintoutAtTheFailingBlock) {
  Times({{10, 20}, {15, 30}, {40, 50}});
  Outcome o = Run();
  EXPECT_FALSE(o.ok);
  // Block 3 would be valid by itself, so its absence shows that the loop has stopped. The byte
  // lines of block 1 are missing too, since the times of all blocks are checked before any bytes
  // are printed.
  EXPECT_EQ(o.err,
            "[block 1]\n"
            "コピー開始位置 -> 10.000000 秒\n"
            "コピー終了位置 -> 20.000000 秒\n"
            "[block 2]\n"
            "コピー開始位置 -> 15.000000 秒\n"
            "コピー終了位置 -> 30.000000 秒\n" +
                kBeforePreviousEnd);
}

}  // namespace
}  // namespace sondrix
