#include "wav/data_shift.h"

#include <algorithm>
#include <vector>

namespace sondrix {

bool OpenShiftableFile::ReadAt(uint64_t at, uint8_t* data, size_t count) {
  return SeekFile(file_, static_cast<int64_t>(at), SeekFrom::kStart) == static_cast<int64_t>(at) &&
         ReadFull(file_, data, count) == static_cast<int64_t>(count);
}

bool OpenShiftableFile::WriteAt(uint64_t at, const uint8_t* data, size_t count) {
  return SeekFile(file_, static_cast<int64_t>(at), SeekFrom::kStart) == static_cast<int64_t>(at) &&
         WriteAll(file_, data, count);
}

bool OpenShiftableFile::Truncate(uint64_t size) { return TruncateFile(file_, static_cast<int64_t>(size)); }

namespace {

// The bytes [low, end) stand `by` higher: moved back down, front first (the
// way down never overwrites a byte still to move), and the file cut to end.
ShiftOutcome MoveBack(ShiftableFile& file, uint64_t low, uint64_t end, uint32_t by,
                      std::vector<uint8_t>& buffer) {
  for (uint64_t at = low; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
    if (!file.ReadAt(at + by, buffer.data(), n) || !file.WriteAt(at, buffer.data(), n)) {
      return ShiftOutcome::kDamaged;
    }
    at += n;
  }
  return file.Truncate(end) ? ShiftOutcome::kUntouched : ShiftOutcome::kDamaged;
}

}  // namespace

ShiftOutcome ShiftUp(ShiftableFile& file, uint64_t from, uint64_t length, uint32_t by, size_t block) {
  const uint64_t end = from + length;
  if (by == 0 || length == 0) return ShiftOutcome::kShifted;
  // Grown first: a full disk shows here, before any byte has moved.
  std::vector<uint8_t> buffer(std::max<size_t>(block, by), 0);
  if (!file.WriteAt(end, buffer.data(), by)) {
    return file.Truncate(end) ? ShiftOutcome::kUntouched : ShiftOutcome::kDamaged;
  }
  buffer.resize(std::max<size_t>(block, 1));
  // [low, end) have moved; the block below them goes next.
  for (uint64_t low = end; low > from;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), low - from));
    const uint64_t at = low - n;
    if (!file.ReadAt(at, buffer.data(), n)) return MoveBack(file, low, end, by, buffer);
    if (!file.WriteAt(at + by, buffer.data(), n)) {
      // A write cut short may have overwritten part of the block's own
      // place: the block goes back there from memory.
      if (!file.WriteAt(at, buffer.data(), n)) return ShiftOutcome::kDamaged;
      return MoveBack(file, low, end, by, buffer);
    }
    low = at;
  }
  return ShiftOutcome::kShifted;
}

}  // namespace sondrix
