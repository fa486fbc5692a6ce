// The metadata chunks an input carries into its file outputs: LIST/INFO
// (title, artist, ...) and the broadcast extension "bext", whose time
// reference each piece moves to its own start.
#pragma once

#include <cstdint>
#include <string>

namespace sondrix {

struct WaveMetadata {
  std::string sListInfo;  // body of the LIST chunk of type INFO, "INFO" first
  std::string sBext;      // body of the bext chunk
  double dTimeScale = 1.0;  // bext's time reference at the output's rate
  uint64_t nTimeShift = 0;  // then added to it (output frames)
  // A file that may pass 4 GB: its header holds a JUNK chunk right after
  // "WAVE" that becomes the ds64 chunk of RF64 when the data passes 4 GB.
  bool bRf64Room = false;

  bool Empty() const { return sListInfo.empty() && sBext.empty(); }

  // The bytes of the reserved chunk: its id, size and the ds64 body.
  static constexpr uint32_t kRf64RoomBytes = 8 + 28;
};

// Bytes the chunks take in a header: ids, sizes, bodies and pad bytes.
uint32_t MetadataBytes(const WaveMetadata& meta);

// The chunks as they go into a header, at out (MetadataBytes of room): bext
// with its time reference (bytes 338..345) scaled by dTimeScale and moved by
// nTimeShift, then LIST.
void PutMetadata(uint8_t* out, const WaveMetadata& meta);

// bext's time reference: the sample count since midnight of its first frame.
uint64_t BextTimeReference(const std::string& bext);

}  // namespace sondrix
