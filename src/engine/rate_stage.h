// The rate conversion of the block loop: -rsmp's fixed 48000 -> 44100 Hz
// filter or the converter of -rate. Frames of a work slot go in; the outputs
// they allow come out in parts of at most a slot, since a conversion upwards
// gives more frames than it takes. After the stream's last frame silence
// flushes the filter until the stream has its whole length.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/slice_pool.h"
#include "rates/resample_frames.h"
#include "filters/rate_converter.h"
#include "filters/resampler.h"

namespace sondrix {

struct RunSettings;

class RateStage {
 public:
  // For the run's rates with slots of `slot_frames`; false when -rsmp
  // refuses them (its message printed). A run without conversion has none.
  [[nodiscard]] bool SetUp(const RunSettings& s, uint32_t slot_frames);
  bool On() const { return on_; }
  const RatePlan& Plan() const { return plan_; }
  uint64_t Fed() const { return fed_; }
  uint64_t Given() const { return given_; }

  // The stream starts again (before the first block).
  void Reset();

  // Takes `count` frames from the front of slot `slot` of each channel's
  // ring (slots of `slot_frames`), or as many frames of silence (the
  // flush), and returns the outputs now due: those they complete and those
  // held back from the block before.
  uint32_t Take(double* const rings[2], uint32_t slot, uint32_t channels, uint32_t count,
                bool silence = false);

  // The next `count` outputs (at most a slot, all that the last Take
  // completed or part of them) into the front of the slot.
  void Give(double* const rings[2], uint32_t slot, uint32_t channels, uint32_t count);

  // After the last frame: the outputs still owed to make round(fed * out /
  // in), and the silent frames the filter needs for them.
  uint64_t Owed() const;
  uint64_t SilenceNeeded() const;

  void Release();

 private:
  bool on_ = false;
  bool fixed_ = false;  // -rsmp
  uint32_t slot_frames_ = 0;
  uint32_t in_rate_ = 0, out_rate_ = 0;
  RatePlan plan_;
  uint64_t fed_ = 0;    // input frames taken since the reset
  uint64_t flushed_ = 0;  // of them, the silence after the stream
  uint64_t given_ = 0;  // outputs handed out since the reset
  ResamplerState fixed_state_;  // -rsmp's filter
  std::unique_ptr<RateConverter> converter_;
  SlicePool pool_{SlicePool::MachineHelpers()};
};

}  // namespace sondrix
