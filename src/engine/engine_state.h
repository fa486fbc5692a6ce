// Everything one run of the filter engine owns: buffers (allocated once in
// the set-up), the per-segment counters, the handles and the result.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/block_arithmetic.h"
#include "engine/channel_buffer.h"
#include "engine/output_cursor.h"
#include "engine/rate_stage.h"
#include "engine/slice_pool.h"
#include "engine/stage_chain.h"
#include "filters/block_view.h"
#include "platform/file.h"
#include "segment/level_plot.h"
#include "segment/piece_log.h"
#include "segment/silence.h"
#include "engine/mix_stage.h"

namespace sondrix {

// What a progress line shows, as it was when the line became due.
struct ProgressFigures {
  uint64_t done = 0;  // output bytes of the run so far
  uint64_t segment_left = 0;
  uint32_t sat_count = 0;
  double min_gain_ratio = 100.0;
  bool training = false;
};

// What a pass through a segment moves that the adaptive filter's training
// pass must leave for the real one: the run keeps its own, and the training
// pass works on a copy of it (what it learns sits in the stages and carries
// over).
struct PassState {
  SilenceState silence;      // the silence detector's, from the start of a piece
  uint64_t split_bytes = 0;  // the splitter's target for the current piece
  int64_t mix_at = -1;       // where the mixing file is read on
};

struct EngineState {
  int result = 1;
  const RunSettings* settings = nullptr;  // the checked settings, read-only
  OutputCursor out;                       // the current output and what is still to come

  uint32_t N = 0;              // nFramesPerBlock
  double dRateRatio = 1.0;     // output frames per input frame (with -rsmp or -rate)
  StageOffsets offsets;
  bool bMedianOnPcm = false;       // MedianWorksOnPcm: the channel buffers stay unused

  // -buf + 1024 bytes as read, per slot: a fill lands in the buffer of its
  // slot, so the bytes of the work slot are still there while it is worked on.
  std::vector<uint8_t> inBuffer[2];
  std::vector<uint8_t> outBuffer;  // -buf + 1024 bytes to be written
  ChannelBuffer channel[2];
  ChannelBuffer reference[2];      // -adp: the blocks before the adaptive filter
  StageData stages;

  // Per segment and per step (counters wide: an endless run passes 4 GiB).
  uint32_t nSlotFrames[2] = {0, 0};
  bool bSlotSwitch[2] = {false, false};
  DroppedFrames nDropped[2];  // frames the silence detector cut from inside a slot
  // A marked slot that keeps all its frames: a file ends after each of these
  // counts of them (output frames once the stages have run), rising; the
  // frames after the last begin the next piece.
  std::vector<uint32_t> splitsInside[2];
  // Outputs that a slot cut by the splitter completes beyond its piece's end
  // (upwards a frame completes several): they begin the next piece.
  uint32_t nRateHeld[2] = {0, 0};
  uint32_t nLastRead = 0;
  uint32_t nCarriedFrames = 0;     // frames at the front of the last fill carried over a switch
  uint32_t nPrevBytes = 0;
  uint64_t nOutBytes = 0;
  uint64_t nFileBytes = 0;
  uint64_t nSegmentLeft = 0;
  uint64_t nSegmentUnread = 0;     // segment bytes not yet fetched from the input
  uint64_t nInputMissing = 0;      // segment bytes the input ended without
  uint32_t k = 0;                  // fill slot; 1 - k is the work slot
  bool bTraining = false;
  uint32_t nAnnouncedBytes = 0;    // data size of the current stream's header
  uint64_t nRunInputBytes = 0;     // the input bytes of the whole run
  uint64_t nStreamedBytes = 0;     // sample bytes of the pieces finished before
  RateStage rate;                  // -rsmp, -rate
  SlicePool slices{SlicePool::MachineHelpers()};  // the FIR stages' helper threads
  MixStage mix_file;                // -mixfile
  PassState run_pass;
  std::optional<PassState> training_pass;  // while the training pass runs

  // Results of the conversion back to PCM.
  double nPeak = 0;  // at the engines' scale
  uint32_t nSatCount = 0;
  uint64_t nOutputFrame = 0;  // frames converted for output so far: the dither's clock
  double dMinGainRatio = 100.0;
  ProgressFigures heldProgress;  // the line held until the write out is done

  FileHandle hIn = kNoFile;
  FileHandle hOut = kNoFile;
  bool bPlaybackOpen = false;
  bool bOutputPending = false;     // the next piece is named but not yet opened
  bool bOutputRf64 = false;        // the finished file became RF64 (its header grew)

  // The pieces as they end, for the dry run's list and the level picture.
  std::vector<PieceRecord> pieces;
  PieceEnd slotEnd[2] = {PieceEnd::kEndOfInput, PieceEnd::kEndOfInput};  // what marked a slot
  PieceEnd ending = PieceEnd::kEndOfInput;  // what ends the piece being finished
  uint64_t nStreamFrames = 0;  // output frames put out, or left out as silence, so far
  uint64_t nPieceStart = 0;    // the stream frame the current piece begins at
  // Silence left out before a pipe piece's first sound: gone from the
  // segment, never part of the piece.
  uint64_t nSkippedBytes = 0;
  bool bPieceHasSound = false;
  LevelTrace trace;            // -levelplot

  // The pass state of the pass that runs.
  PassState& Pass() { return training_pass ? *training_pass : run_pass; }
  double* Channels(int c) { return channel[c].data(); }
  // Channel c's frames of slot p, as the stages take them.
  BlockView Block(uint32_t c, uint32_t p, uint32_t count) {
    return BlockView{Channels(static_cast<int>(c)), p, count, N};
  }
};

}  // namespace sondrix
