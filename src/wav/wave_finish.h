// How an output becomes a valid WAV stream on each kind of sink: what goes
// out before the first sample and what is written when a file is finished.
#pragma once

#include <cstdint>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

enum class SinkKind {
  kFile,         // a disk file: header written at the end, at offset 0
  kStream,       // standard output or the pipe child: one header up front
  kSoundDevice,  // no header at all
  kText,         // text dump: no header at all
};

// Before the first sample. A file is moved to offset 44 (the header area
// stays unwritten until the end); a stream gets the header with the
// estimated size. False when the seek or the write fails.
bool BeginWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                     uint32_t estimated_size);

// At the end of each output file, after its tail silence. A file gets its
// header at offset 0 announcing head + tail silence + data bytes; streams,
// the sound device and text are left as they are. False when the write fails.
bool FinishWaveOutput(SinkKind sink, FileHandle out, const WavFormat& format,
                      uint32_t head_silence, uint32_t tail_silence, uint32_t data_written);

// Size announced up front by the copy engine: both silences plus the blocks.
uint32_t CopyEngineSizeEstimate(uint32_t head_silence, uint32_t tail_silence,
                                uint32_t total_bytes);

}  // namespace sondrix
