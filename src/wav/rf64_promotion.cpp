/*
 * Gives a finished output its final header, either in place or after moving the data up for the
 * 64-bit sizes. PromoteToRf64 trims and pads the file, shifts the data, and only then writes the
 * RF64 header. If nothing was moved it falls back to CloseWaveFile with a size that RIFF can hold;
 * a half-moved file gets no new header.
 */
#include "wav/rf64_promotion.h"

#include <algorithm>

#include "platform/message.h"
#include "platform/system_error.h"
#include "wav/wave_header.h"

namespace sondrix {

bool CloseWaveFile(FileHandle out, const WavFormat& format, const WaveMetadata& meta,
                   uint64_t data_size) {
  const int64_t end = static_cast<int64_t>(WaveHeaderSize(format, &meta) + data_size);
  // A file that cannot be cut still gets the header of what it holds.
  TruncateFile(out, end);
  const uint8_t pad = 0;
  // Chunks are padded to an even length, but the header still states the unpadded size: 5 bytes of
  // data take 6.
  if ((data_size & 1u) && (SeekFile(out, end, SeekFrom::kStart) != end || !WriteAll(out, &pad, 1))) {
    return false;
  }
  return WriteWaveHeader(out, format, data_size, &meta);
}

Rf64Promotion PromoteToRf64(FileHandle out, const WavFormat& format, const WaveMetadata& meta,
                            uint64_t data_size, std::string* reason, size_t block) {
  WaveMetadata room = meta;
  // Without the room, the header size computed next is the offset where the data now starts.
  room.bRf64Room = false;
  const uint64_t header = WaveHeaderSize(format, &room);
  const uint64_t length = data_size + (data_size & 1u);
  const int64_t end = static_cast<int64_t>(header + length);
  // The bytes behind the data (no samples) are not carried up; the pad
  // byte of an odd size is, a zero.
  const uint8_t pad = 0;
  const int64_t pad_at = end - 1;
  // If the cut or the pad byte fails, ShiftUp is not called and the data stays where it was.
  const bool ready =
      (OpenFileSize(out) <= end || TruncateFile(out, end)) &&
      (!(data_size & 1u) || (SeekFile(out, pad_at, SeekFrom::kStart) == pad_at && WriteAll(out, &pad, 1)));
  OpenShiftableFile file(out);
  const ShiftOutcome moved =
      ready ? ShiftUp(file, header, length, WaveMetadata::kRf64RoomBytes, block) : ShiftOutcome::kUntouched;
  if (moved != ShiftOutcome::kShifted && reason) *reason = LastSystemErrorText();
  switch (moved) {
    case ShiftOutcome::kShifted:
      // Set only now, since the data has moved by kRf64RoomBytes; the fallback below needs it
      // false to match the unmoved data.
      room.bRf64Room = true;
      return WriteWaveHeader(out, format, data_size, &room) ? Rf64Promotion::kPromoted
                                                            : Rf64Promotion::kFailed;
    case ShiftOutcome::kUntouched:
      return CloseWaveFile(out, format, room, std::min(data_size, LargestRiffData(format, &room)))
                 ? Rf64Promotion::kKeptBelow
                 : Rf64Promotion::kFailed;
    case ShiftOutcome::kDamaged:
      break;
  }
  return Rf64Promotion::kFailed;
}

void ReportBecameRf64(const std::string& name) {
  Message("\n出力ファイル %s が 4 GB を越えたため、RF64 に書き直しました\n", name.c_str());
}

void ReportKeptBelowRf64(const std::string& name, const std::string& reason) {
  Error("\n出力ファイル %s を RF64 に書き直せません(%s)。4 GB までのフレームを残しました\n", name.c_str(),
        reason.c_str());
}

}  // namespace sondrix
