/*
 * Hands out header bytes from a file, a stream or memory while tracking where reading stands. The
 * file reader leaves the position to the handle, so other use of the same handle moves it too, and
 * keeps just a byte total and an error mark. The memory reader has its own index, which stays
 * between 0 and the block's size.
 */
#include "wav/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace sondrix {

size_t FileByteReader::Read(void* data, size_t size) {
  int64_t n = ReadFull(file_, data, size);
  if (n < 0) {
    // The caller gets 0, as at the end of the input; this mark keeps the two apart.
    read_error_ = true;
    return 0;
  }
  bytes_read_ += static_cast<uint64_t>(n);
  return static_cast<size_t>(n);
}

bool FileByteReader::SeekTo(uint64_t offset) {
  if (!seekable_ || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return SeekFile(file_, static_cast<int64_t>(offset), SeekFrom::kStart) >= 0;
}

bool FileByteReader::Skip(uint64_t count) {
  if (seekable_) {
    // A seek past the end would succeed; the bytes must really be there.
    int64_t pos = SeekFile(file_, 0, SeekFrom::kCurrent);
    int64_t size = OpenFileSize(file_);
    if (pos < 0 || size < 0) return false;
    // The minimum stops a negative difference: size 100 at position 120 leaves 0, not -20.
    if (count > static_cast<uint64_t>(size - std::min(pos, size))) {
      SeekFile(file_, 0, SeekFrom::kEnd);
      return false;
    }
    return SeekFile(file_, static_cast<int64_t>(count), SeekFrom::kCurrent) >= 0;
  }
  char buf[4096];
  while (count > 0) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(count, sizeof buf));
    size_t got = Read(buf, want);
    count -= got;
    // With 5000 to skip and 4500 left, the reads give 4096, then 404 of 904, and the skip fails.
    if (got < want) return false;
  }
  return true;
}

int64_t FileByteReader::Remaining() const {
  const int64_t size = OpenFileSize(file_);
  const int64_t pos = size < 0 ? -1 : SeekFile(file_, 0, SeekFrom::kCurrent);
  if (pos < 0) return -1;
  return size > pos ? size - pos : 0;
}

size_t MemoryByteReader::Read(void* data, size_t size) {
  // pos_ never exceeds size_, so this subtraction cannot wrap.
  size_t n = std::min(size, size_ - pos_);
  if (n > 0) std::memcpy(data, data_ + pos_, n);
  pos_ += n;
  return n;
}

bool MemoryByteReader::SeekTo(uint64_t offset) {
  if (!seekable_) return false;
  // Like a file, the position may lie past the end; reads there give nothing.
  pos_ = static_cast<size_t>(std::min<uint64_t>(offset, size_));
  return true;
}

bool MemoryByteReader::Skip(uint64_t count) {
  size_t left = size_ - pos_;
  if (count > left) {
    pos_ = size_;
    return false;
  }
  pos_ += static_cast<size_t>(count);
  return true;
}

}  // namespace sondrix
