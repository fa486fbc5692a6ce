#include "wav/wave_finish.h"

#include "wav/wave_header.h"

namespace sondrix {

bool BeginWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                     uint32_t estimated_size) {
  switch (sink) {
    case SinkKind::kFile:
      return SeekFile(out, kWaveHeaderSize, SeekFrom::kStart) == kWaveHeaderSize;
    case SinkKind::kStream:
      return WriteWaveHeader(out, format, estimated_size);
    case SinkKind::kSoundDevice:
    case SinkKind::kText:
      return true;
  }
  return true;
}

bool FinishWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                      uint32_t head_silence, uint32_t tail_silence, uint32_t data_written) {
  if (sink != SinkKind::kFile) return true;  // a stream's header is never rewritten
  return WriteWaveHeader(out, format, head_silence + tail_silence + data_written);
}

uint32_t CopyEngineSizeEstimate(uint32_t head_silence, uint32_t tail_silence,
                                uint32_t total_bytes) {
  const uint64_t sum = static_cast<uint64_t>(head_silence) + tail_silence + total_bytes;
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

}  // namespace sondrix
