// Splitting by output size, playing time, lists of either, or the real size of
// the file an encoder writes: decides where the current output file ends.
#pragma once

#include <cstdint>
#include <string>

#include "rates/resample_frames.h"
#include "segment/piece_log.h"
#include "wav/wav_format.h"

namespace sondrix {

constexpr int kSplitTargets = 128;
// The highest piece number: the split index is an unsigned 16-bit count, and
// a number that wrapped to 0 would read the target lists again and name
// pieces that overwrite earlier ones. The piece with this number takes the
// rest.
constexpr int kLastSplitIndex = 65535;

struct SplitInputs {
  WavFormat out_format;
  uint64_t out_bytes = 0;       // output bytes of the piece so far, as written
  uint32_t pending_frames = 0;  // frames of the work slot, converted but not yet written
  // Of those, the frames after the last split inside the work slot: they
  // begin the next piece (0 when the work slot ends where its piece does),
  // and the pieces that end inside it.
  uint32_t pending_after_split = 0;
  uint32_t pending_splits = 0;
  // The resampler still changes the frame counts of the work slot and of the
  // fill slot after the check; it has taken resampled_in frames so far.
  bool resampled = false;
  uint64_t resampled_in = 0;
  RatePlan rate;
  // Outputs handed out so far: upwards a frame completes several outputs,
  // and those after a piece's end wait for the next piece (held by the work
  // slot when it ends a piece).
  uint64_t resampled_given = 0;
  uint32_t held_by_work_slot = 0;
  std::string out_file_name;    // the file the pipe command writes (real-size mode)
  int split_index = 0;          // number of the current output file
  bool pipe_out = false;
  bool real_size = false;
  const double* split_time = nullptr;        // kSplitTargets seconds per piece
  const uint32_t* split_byte_list = nullptr; // kSplitTargets bytes per piece
};

// The pieces that end in the work slot when it is marked: one, or each split
// inside it. They come before the pieces that end in the fill slot.
int PiecesEndingInWorkSlot(const SplitInputs& in, bool work_slot_marked);

// For the fill slot k: may lower slot_frames[k], set switch_marks[k] and set
// *split_bytes for the next piece. The base is measured in output bytes, so a
// mix-down (fewer output than input bytes) cannot push it past the target.
// *held (when given) is set to the outputs that the frames up to the split
// complete beyond the piece's end: they begin the next piece.
void SplitCheck(const SplitInputs& in, int k, uint32_t slot_frames[2], uint64_t* split_bytes,
                bool switch_marks[2], uint32_t* held = nullptr);

// What ends the pieces of a size or time split: a list (-split2, -split3,
// -splitbm: entries given), a time (-split) or a size (-splitkbyte).
PieceEnd SplitKind(int time_entries, int size_entries, double first_time);

// Bytes of a piece of the given seconds at the byte rate, truncated (a piece
// past 4 GB becomes RF64).
uint64_t SplitTimeBytes(uint32_t byte_rate, double seconds);

// How many pieces a size or time split makes of `bytes` of output as written
// (format `written`), the first piece of first_target bytes: the targets then
// follow the time and size entries of the pieces (the last one holds for the
// pieces after the lists), and the piece numbered kLastSplitIndex takes the
// rest.
uint64_t PlannedPieces(uint64_t bytes, const WavFormat& written, uint64_t first_target,
                       const double* split_time, const uint32_t* split_byte_list);

// The target of piece `index` of a size or time split: the last time or size
// entry of the lists at or before it, or `fixed` (the size of -split and
// -splitkbyte) when the lists have none.
uint64_t PieceTarget(uint64_t fixed, int index, const WavFormat& written, const double* split_time,
                     const uint32_t* split_byte_list);

// Shown at the start of every block of the cut list: the target of the
// current piece (a size entry also becomes the target here).
void ShowSplitTarget(const WavFormat& out_format, int split_index, const double* split_time,
                     const uint32_t* split_byte_list, uint64_t* split_bytes);

}  // namespace sondrix
