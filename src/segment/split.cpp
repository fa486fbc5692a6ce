#include "segment/split.h"

#include "platform/file.h"
#include "platform/message.h"
#include "rates/resample_frames.h"

namespace sondrix {
namespace {

// A target in KiB as the reports print it (32 bits hold 4 TiB).
unsigned KiB(uint64_t bytes) { return static_cast<unsigned>(bytes >> 10); }

// The outputs handed out once `before` more frames have gone into the
// resampler: from the first slot on, those still held come with it.
uint64_t OutputsBefore(const SplitInputs& in, uint64_t before) {
  return before == 0 ? in.resampled_given : in.rate.Available(in.resampled_in + before);
}

// Output frames that `frames` slot frames give after `before` more frames
// have gone into the resampler (or the frames themselves without one).
uint64_t OutputFrames(const SplitInputs& in, uint64_t before, uint64_t frames) {
  if (!in.resampled) return frames;
  return in.rate.Available(in.resampled_in + before + frames) - OutputsBefore(in, before);
}

// The fewest slot frames, after `before`, that give `outputs` output frames.
uint64_t FramesGiving(const SplitInputs& in, uint64_t before, uint64_t outputs) {
  if (!in.resampled) return outputs;
  const uint64_t at = in.resampled_in + before;
  const uint64_t end = in.rate.InputFor(OutputsBefore(in, before) + outputs);
  return end > at ? end - at : 0;
}

}  // namespace

void SplitCheck(const SplitInputs& in, int k, uint32_t slot_frames[2], uint64_t* split_bytes,
                bool switch_marks[2], uint32_t* held) {
  if (in.pipe_out && in.real_size) {
    // With the work slot marked, the file on disk is the one that ends after
    // it: measured again it would end the next piece after a single block.
    if (switch_marks[1 - k]) return;
    if (in.split_index >= kLastSplitIndex) return;
    int64_t size = FileSizeByName(in.out_file_name);
    if (size < 0) return;
    if (static_cast<uint64_t>(size) >= *split_bytes) switch_marks[k] = true;
    return;
  }
  if (switch_marks[k]) return;  // the silence detector has already split here

  const int other = PiecesEndingInWorkSlot(in, switch_marks[1 - k]);
  if (in.split_index + other + 1 > kLastSplitIndex) return;
  // The target counts bytes as written, the slots hold frames at the input's
  // rate: a resampled slot is measured by the outputs it will give.
  const uint64_t align = in.out_format.nBlockAlign;
  const uint64_t pending = in.pending_frames;
  const uint64_t after = in.pending_after_split;
  const uint64_t base =
      other ? align * (OutputFrames(in, pending - after, after) + in.held_by_work_slot)
            : in.out_bytes + align * OutputFrames(in, 0, pending);
  if (align * OutputFrames(in, pending, slot_frames[k]) + base < *split_bytes) return;

  Message("\n指定した分割サイズに達しました。切り替えの準備を開始します。\n");
  const uint64_t left = base < *split_bytes ? *split_bytes - base : 0;
  const uint64_t wanted = align ? left / align : 0;
  const uint64_t frames = align ? FramesGiving(in, pending, wanted) : 0;
  if (frames < slot_frames[k]) {
    slot_frames[k] = static_cast<uint32_t>(frames);
    const uint64_t given = OutputFrames(in, pending, frames);
    if (held && given > wanted) *held = static_cast<uint32_t>(given - wanted);
  }
  switch_marks[k] = true;

  const int next = in.split_index + other + 1;
  if (next >= kSplitTargets) return;
  const uint32_t rate = in.out_format.nAvgBytesPerSec;
  if (in.split_time[next] != 0.0) {
    *split_bytes = SplitTimeBytes(rate, in.split_time[next]);
    Message("\n時間指定ファイル分割準備開始[%03d] -> %f 秒 (%u k byte)\n", next,
            rate ? static_cast<double>(*split_bytes) / rate : 0.0, KiB(*split_bytes));
  }
  if (in.split_byte_list[next] != 0) {
    *split_bytes = in.split_byte_list[next];
    Message("\n出力データサイズ指定ファイル分割[%03d] -> %u byte\n", next, in.split_byte_list[next]);
  }
}

PieceEnd SplitKind(int time_entries, int size_entries, double first_time) {
  if (time_entries > 0 || size_entries > 0) return PieceEnd::kList;
  return first_time != 0.0 ? PieceEnd::kTime : PieceEnd::kSize;
}

int PiecesEndingInWorkSlot(const SplitInputs& in, bool work_slot_marked) {
  if (!work_slot_marked) return 0;
  return in.pending_splits > 1 ? static_cast<int>(in.pending_splits) : 1;
}

uint64_t SplitTimeBytes(uint32_t byte_rate, double seconds) {
  const double bytes = byte_rate * seconds;
  // 2^63: beyond any file.
  return bytes >= 9223372036854775808.0 ? UINT64_MAX / 2 : static_cast<uint64_t>(bytes);
}

uint64_t PlannedPieces(uint64_t bytes, const WavFormat& written, uint64_t first_target,
                       const double* split_time, const uint32_t* split_byte_list) {
  constexpr uint64_t kMostPieces = kLastSplitIndex + 1;
  const uint32_t align = written.nBlockAlign;
  uint64_t target = first_target;
  // The piece numbered pieces - 1 starts with `bytes` still to come.
  for (uint64_t pieces = 1;; ++pieces) {
    const uint64_t piece = align ? target / align * align : 0;
    if (piece == 0 || bytes <= piece) return pieces;
    bytes -= piece;
    const uint64_t next = pieces;
    if (next >= kSplitTargets) {
      // Every further piece keeps this size.
      const uint64_t total = pieces + (bytes + piece - 1) / piece;
      return total < kMostPieces ? total : kMostPieces;
    }
    if (split_time[next] != 0.0) target = SplitTimeBytes(written.nAvgBytesPerSec, split_time[next]);
    if (split_byte_list[next] != 0) target = split_byte_list[next];
  }
}

uint64_t PieceTarget(uint64_t fixed, int index, const WavFormat& written, const double* split_time,
                     const uint32_t* split_byte_list) {
  for (int j = index < kSplitTargets ? index : kSplitTargets - 1; j >= 0; --j) {
    // A size entry wins over a time entry of the same piece, as in SplitCheck.
    if (split_byte_list[j] != 0) return split_byte_list[j];
    if (split_time[j] != 0.0) return SplitTimeBytes(written.nAvgBytesPerSec, split_time[j]);
  }
  return fixed;
}

void ShowSplitTarget(const WavFormat& out_format, int split_index, const double* split_time,
                     const uint32_t* split_byte_list, uint64_t* split_bytes) {
  if (split_index >= kSplitTargets) return;
  const uint32_t rate = out_format.nAvgBytesPerSec;
  if (split_time[split_index] != 0.0)
    Message("時間指定ファイル分割 -> %f 秒 (%u k byte)\n",
            rate ? static_cast<double>(*split_bytes) / rate : 0.0, KiB(*split_bytes));
  if (split_byte_list[split_index] != 0) {
    *split_bytes = split_byte_list[split_index];
    Message("出力データサイズ指定ファイル分割 -> %u byte\n", split_byte_list[split_index]);
  }
}

}  // namespace sondrix
