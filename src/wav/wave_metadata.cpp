/*
 * Sizes and serialises the bext and LIST chunks of a WAV header. PutMetadata writes without a
 * bounds check, so the caller first reserves what MetadataBytes returns. Both skip empty bodies
 * and pad odd ones, and must change together.
 */
#include "wav/wave_metadata.h"

#include <cmath>
#include <cstring>

namespace sondrix {
namespace {

// Where the 64-bit time reference lies in a bext body: after the
// description (256), originator (32), its reference (32), date (10) and
// time (8).
constexpr size_t kTimeReferenceAt = 338;

uint32_t ChunkBytes(const std::string& body) {
  // A 5-byte body takes 8 + 5 + 1 = 14 bytes.
  return body.empty() ? 0 : static_cast<uint32_t>(8 + body.size() + (body.size() & 1));
}

uint8_t* PutChunk(uint8_t* at, const char* id, const std::string& body) {
  if (body.empty()) return at;
  std::memcpy(at, id, 4);
  // The stated size leaves out the pad byte.
  const uint32_t size = static_cast<uint32_t>(body.size());
  for (int b = 0; b < 4; ++b) at[4 + b] = static_cast<uint8_t>(size >> (8 * b));
  std::memcpy(at + 8, body.data(), body.size());
  at += 8 + body.size();
  if (body.size() & 1) *at++ = 0;
  return at;
}

}  // namespace

uint32_t MetadataBytes(const WaveMetadata& meta) {
  return ChunkBytes(meta.sBext) + ChunkBytes(meta.sListInfo);
}

uint64_t BextTimeReference(const std::string& bext) {
  if (bext.size() < kTimeReferenceAt + 8) return 0;
  uint64_t v = 0;
  // Little-endian, so the top byte goes first; the cast stops sign extension of bytes from 0x80
  // up.
  for (int b = 7; b >= 0; --b) v = (v << 8) | static_cast<uint8_t>(bext[kTimeReferenceAt + b]);
  return v;
}

void PutMetadata(uint8_t* out, const WaveMetadata& meta) {
  std::string bext = meta.sBext;
  // A body too short for the field is written unchanged.
  if (bext.size() >= kTimeReferenceAt + 8) {
    const double scaled = std::round(static_cast<double>(BextTimeReference(bext)) * meta.dTimeScale);
    // The shift already counts output frames, so it is added after scaling: 48000 * 0.91875 +
    // 88200 = 132300.
    const uint64_t moved = static_cast<uint64_t>(scaled) + meta.nTimeShift;
    for (int b = 0; b < 8; ++b) bext[kTimeReferenceAt + b] = static_cast<char>(moved >> (8 * b));
  }
  out = PutChunk(out, "bext", bext);
  PutChunk(out, "LIST", meta.sListInfo);
}

}  // namespace sondrix
