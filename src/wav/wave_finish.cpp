/*
 * Decides by the kind of sink what goes out before the first sample, after the last one, and when
 * a run stops in between. BeginWaveOutput comes first; FinishWaveOutput or AbandonWaveOutput then
 * ends the guard or the in-place pass it began. That state lives behind the unfinished_output
 * calls, none of it here.
 */
#include "wav/wave_finish.h"

#include "platform/message.h"
#include "wav/rf64_promotion.h"
#include "wav/unfinished_output.h"
#include "wav/wave_header.h"

namespace sondrix {

bool ReportWaveFinish(const WaveFinish& finish, const std::string& name) {
  switch (finish.kind) {
    case WaveFinish::kWritten:
      return true;
    case WaveFinish::kBecameRf64:
      ReportBecameRf64(name);
      return true;
    // The file is valid but lacks the frames past the limit, so the run still fails.
    case WaveFinish::kKeptBelow:
      ReportKeptBelowRf64(name, finish.reason);
      return false;
    case WaveFinish::kFailed:
      return false;
  }
  return false;
}

bool BeginWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                     uint32_t estimated_size, const std::string& name, const WaveMetadata* meta) {
  // Finishing must get the same format and meta: a longer header would overwrite the first
  // samples. Float without meta takes 58 bytes.
  const int64_t header = WaveHeaderSize(format, meta);
  switch (sink) {
    case SinkKind::kFile:
      GuardOutputFile(out, format, meta);
      return SeekFile(out, header, SeekFrom::kStart) == header;
    case SinkKind::kInPlace:
      BeginInPlacePass(name);
      return SeekFile(out, header, SeekFrom::kStart) == header;
    case SinkKind::kStream:
      // Without meta, so a stream carries no metadata chunks.
      return WriteWaveHeader(out, format, estimated_size);
    case SinkKind::kSoundDevice:
    case SinkKind::kText:
      return true;
  }
  return true;
}

WaveFinish FinishWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                            uint32_t head_silence, uint32_t tail_silence, uint64_t data_written,
                            const WaveMetadata* meta) {
  // Widened first, so the sum cannot wrap at 32 bits.
  const uint64_t size = uint64_t{head_silence} + tail_silence + data_written;
  switch (sink) {
    case SinkKind::kFile:
      return FinishGuardedFile(out, format, size, meta);
    case SinkKind::kInPlace: {
      const bool ok = WriteWaveHeader(out, format, size, meta);
      EndInPlacePass(ok);
      return {ok ? WaveFinish::kWritten : WaveFinish::kFailed};
    }
    case SinkKind::kStream:  // a stream's header is never rewritten
    case SinkKind::kSoundDevice:
    case SinkKind::kText:
      return {};
  }
  return {};
}

void AbandonWaveOutput(SinkKind sink) {
  if (sink == SinkKind::kFile) SalvageOutputFile();
  if (sink == SinkKind::kInPlace) EndInPlacePass(false);
}

uint32_t CopyEngineSizeEstimate(uint32_t head_silence, uint32_t tail_silence,
                                uint32_t total_bytes) {
  const uint64_t sum = static_cast<uint64_t>(head_silence) + tail_silence + total_bytes;
  // Clamped: 4,000,000,000 + 500,000,000 gives 4,294,967,295, where wrapping would announce
  // 205,032,704.
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

}  // namespace sondrix
