// Moves the bytes at the end of a file further up in place, to make room in
// front of them (for a header that has grown), without losing any of them
// when a write fails half-way.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace sondrix {

// The file operations the move needs: an open file, or a test's file with
// failures placed at will.
class ShiftableFile {
 public:
  virtual ~ShiftableFile() = default;
  virtual bool ReadAt(uint64_t at, uint8_t* data, size_t count) = 0;
  virtual bool WriteAt(uint64_t at, const uint8_t* data, size_t count) = 0;
  virtual bool Truncate(uint64_t size) = 0;
};

// An open disk file; the handle's position is left anywhere.
class OpenShiftableFile final : public ShiftableFile {
 public:
  explicit OpenShiftableFile(FileHandle file) : file_(file) {}
  bool ReadAt(uint64_t at, uint8_t* data, size_t count) override;
  bool WriteAt(uint64_t at, const uint8_t* data, size_t count) override;
  bool Truncate(uint64_t size) override;

 private:
  FileHandle file_;
};

enum class ShiftOutcome {
  kShifted,    // the bytes stand `by` higher; those in front are as before
  kUntouched,  // a read or write failed: the file is as it was, same size
  kDamaged,    // a write failed and so did the undoing: the file is mixed
};

// Blocks of this size move a 4 GB file at the speed of the file cache.
constexpr size_t kShiftBlock = size_t{8} << 20;

// Moves the `length` bytes at `from` (the end of the file) up by `by` bytes.
// The file first grows by `by` bytes at its end, the one step that takes
// new disk space; then the blocks of up to `block` bytes go from the last
// to the first, each read whole before its new place overlaps it. A failure
// puts back what was moved, so the bytes are never lost to a full disk.
ShiftOutcome ShiftUp(ShiftableFile& file, uint64_t from, uint64_t length, uint32_t by,
                     size_t block = kShiftBlock);

}  // namespace sondrix
