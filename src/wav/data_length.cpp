#include "wav/data_length.h"

namespace sondrix {
namespace {

constexpr uint32_t kLargestRiffData = 0xFFFFFFFFu - 36;

uint64_t WholeFrames(uint64_t bytes, uint32_t block_align) {
  return block_align > 1 ? bytes - bytes % block_align : bytes;
}

}  // namespace

bool IsUnknownDataSize(uint64_t size) {
  // Every whole-frame form of the largest size (ours for 1, 2 and 4 byte
  // frames, also an older 0xFFFFFFDB) lies at or above 0xFFFFFFD8; a size
  // past 32 bits is a real one (from ds64, or counted in a file).
  return size == 0 || size == 0x7ffff000u || size == 0x80000000u ||
         (size >= 0xFFFFFFD8u && size <= UINT32_MAX);
}

uint64_t RealDataLength(uint64_t chunk_size, int64_t bytes_left, uint32_t block_align) {
  if (bytes_left < 0) {
    // A pipe: all placeholders become the one size that reads to the end.
    return IsUnknownDataSize(chunk_size) ? UnknownLengthDataSize(block_align)
                                         : WholeFrames(chunk_size, block_align);
  }
  const uint64_t left = static_cast<uint64_t>(bytes_left);
  return WholeFrames(IsUnknownDataSize(chunk_size) || left < chunk_size ? left : chunk_size,
                     block_align);
}

uint32_t UnknownLengthDataSize(uint32_t block_align) {
  // Even, so that no pad byte is counted on top of it.
  const uint32_t size = static_cast<uint32_t>(WholeFrames(kLargestRiffData, block_align));
  return size - (size & 1u);
}

}  // namespace sondrix
