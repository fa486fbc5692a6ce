#include "wav/data_shift.h"

#include <gtest/gtest.h>

#include <string>

#include "support/cli_runner.h"

namespace sondrix {
namespace {

// A file in memory whose writes can fail: the n-th write (counted from 1),
// after storing `partial` of its bytes, or every write that would grow the
// file (a full disk).
class MemoryFile final : public ShiftableFile {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}
  int fail_write = 0;
  size_t partial = 0;
  bool disk_full = false;
  bool fail_all_after = false;  // once one write failed, so do the rest

  bool ReadAt(uint64_t at, uint8_t* data, size_t count) override {
    if (at + count > bytes_.size()) return false;
    bytes_.copy(reinterpret_cast<char*>(data), count, at);
    return true;
  }
  bool WriteAt(uint64_t at, const uint8_t* data, size_t count) override {
    ++writes_;
    if (failed_ && fail_all_after) return false;
    if (disk_full && at + count > bytes_.size()) return Fail();
    size_t keep = count;
    if (writes_ == fail_write) keep = std::min(partial, count);
    if (at + keep > bytes_.size()) bytes_.resize(at + keep);
    bytes_.replace(at, keep, reinterpret_cast<const char*>(data), keep);
    return keep == count ? true : Fail();
  }
  bool Truncate(uint64_t size) override {
    bytes_.resize(size);
    return true;
  }
  const std::string& bytes() const { return bytes_; }
  int writes() const { return writes_; }

 private:
  bool Fail() {
    failed_ = true;
    return false;
  }
  std::string bytes_;
  int writes_ = 0;
  bool failed_ = false;
};

// Bytes that differ at every place, so that a byte moved wrong shows.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

TEST(ShiftUp, MovesTheTailUpForEveryBlockSize) {
  const std::string head = "HEADER--";
  const std::string body = Pattern(1001);  // odd, and no multiple of any block below
  struct Case {
    size_t block;
    uint32_t by;
  };
  for (const Case c : {Case{1, 36}, Case{7, 36}, Case{36, 36}, Case{100, 36}, Case{4096, 36}, Case{10, 3}}) {
    MemoryFile f(head + body);
    ASSERT_EQ(ShiftUp(f, head.size(), body.size(), c.by, c.block), ShiftOutcome::kShifted) << c.block;
    ASSERT_EQ(f.bytes().size(), head.size() + c.by + body.size()) << c.block;
    EXPECT_EQ(f.bytes().substr(0, head.size()), head) << c.block;
    EXPECT_EQ(f.bytes().substr(head.size() + c.by), body) << "block " << c.block << " by " << c.by;
  }
}

TEST(ShiftUp, AFullDiskLeavesTheFileAsItWas) {
  const std::string before = "HEAD" + Pattern(500);
  MemoryFile f(before);
  f.disk_full = true;
  EXPECT_EQ(ShiftUp(f, 4, 500, 36, 64), ShiftOutcome::kUntouched);
  EXPECT_EQ(f.bytes(), before);
}

// A write that fails part-way through the move, at each block in turn and
// cut short after some of its bytes: what moved goes back down.
TEST(ShiftUp, AWriteFailingHalfWayIsUndone) {
  const std::string before = "HEAD" + Pattern(300);
  // One write grows the file, then one for each of the five blocks.
  for (int nth = 2; nth <= 6; ++nth) {
    for (size_t partial : {size_t{0}, size_t{40}}) {
      MemoryFile f(before);
      f.fail_write = nth;
      f.partial = partial;
      EXPECT_EQ(ShiftUp(f, 4, 300, 36, 64), ShiftOutcome::kUntouched) << nth << " " << partial;
      EXPECT_EQ(f.bytes(), before) << "write " << nth << " cut after " << partial;
    }
  }
}

TEST(ShiftUp, AFailingUndoIsReportedAsDamage) {
  MemoryFile f("HEAD" + Pattern(300));
  f.fail_write = 4;
  f.fail_all_after = true;
  EXPECT_EQ(ShiftUp(f, 4, 300, 36, 64), ShiftOutcome::kDamaged);
}

TEST(ShiftUp, MovesTheBytesOfARealFile) {
  test::TempDir dir;
  const std::string body = Pattern(100000);
  dir.Write("f.bin", "RIFF" + body);
  FileHandle fh = OpenFile(dir.File("f.bin"), OpenMode::kReadWrite);
  ASSERT_NE(fh, kNoFile);
  OpenShiftableFile file(fh);
  EXPECT_EQ(ShiftUp(file, 4, body.size(), 36, 4096), ShiftOutcome::kShifted);
  CloseFile(fh);
  const std::string after = dir.Read("f.bin");
  ASSERT_EQ(after.size(), 4 + 36 + body.size());
  EXPECT_EQ(after.substr(0, 4), "RIFF");
  EXPECT_EQ(after.substr(40), body);
}

}  // namespace
}  // namespace sondrix
