// How an output becomes a valid WAV stream on each kind of sink: what goes
// out before the first sample, what is written when a file is finished, and
// what a file gets when its run ends before that.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

enum class SinkKind {
  kFile,         // a disk file: header written at the end, at offset 0
  kStream,       // standard output or the pipe child: one header up front
  kSoundDevice,  // no header at all
  kText,         // text dump: no header at all
  kInPlace,      // a finished file rewritten in place: its header is kept
};

// Largest data size a classic 44-byte header can hold: its RIFF size, data
// + 36 and the pad byte of an odd chunk, is a 32-bit count.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - 36 - 1;

// How a file's finish went: a file whose data passed 4 GB with no room
// reserved becomes RF64 there (see rf64_promotion.h).
struct WaveFinish {
  enum Kind {
    kWritten,     // the header is written (or none was due)
    kBecameRf64,  // the data moved up for ds64: an RF64 file
    kKeptBelow,   // the move failed: a RIFF file of the frames below 4 GB
    kFailed,      // a write failed; the caller names what it was writing
  };
  Kind kind = kWritten;
  std::string reason;  // kKeptBelow: the system's words for the failure
};

// Says what a finish of the output `name` has to say (the file became RF64,
// or could not): false when the run fails by it.
[[nodiscard]] bool ReportWaveFinish(const WaveFinish& finish, const std::string& name);

// Before the first sample. A file is moved to offset 44 (the header area
// stays unwritten until the end) and guarded from then on, so that a failed
// or interrupted run still leaves a valid file (see AbandonWaveOutput); a
// stream gets the header with the estimated size; an in-place rewrite of
// the file `name` is announced to the interrupt handler. False when the
// seek or the write fails.
// A file's header holds meta (if given) between format and data.
bool BeginWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                     uint32_t estimated_size, const std::string& name = std::string(),
                     const WaveMetadata* meta = nullptr);

// At the end of each output file, after its tail silence. A file gets its
// header at offset 0 announcing head + tail silence + data bytes, an
// in-place rewrite the same header again; streams, the sound device and
// text are left as they are.
[[nodiscard]] WaveFinish FinishWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                      uint32_t head_silence, uint32_t tail_silence, uint64_t data_written,
                      const WaveMetadata* meta = nullptr);

// A run that stops between the two: a file gets the header for the whole
// frames it holds and is cut to them; an in-place rewrite says that the file
// was left partly processed.
void AbandonWaveOutput(SinkKind sink);

// Size announced up front by the copy engine: both silences plus the blocks.
uint32_t CopyEngineSizeEstimate(uint32_t head_silence, uint32_t tail_silence,
                                uint32_t total_bytes);

}  // namespace sondrix
