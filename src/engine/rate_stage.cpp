/*
 * Converts the sample rate of a block in two steps: Take feeds a slot's frames to the filter and
 * says how many outputs are due, Give puts them at the slot's front. The fixed filter produces its
 * outputs during Take, so Give merely counts them; the other converter computes them in Give,
 * split over threads. Both share the running totals fed_ and given_, from which Owed and
 * SilenceNeeded derive the flush. SetUp comes first.
 */
#include "engine/rate_stage.h"

#include <algorithm>
#include <cstring>

#include "engine/channel_pair.h"
#include "engine/stage_reports.h"
#include "filters/resampler.h"
#include "platform/message.h"
#include "settings/run_settings.h"

namespace sondrix {

namespace {

// Outputs per slice of a channel's part: enough for the rows to be reused
// over several outputs, few enough that every thread gets some; whole tiles
// of the converter's kernel where it has them.
uint32_t SliceLength(uint32_t count, uint32_t channels, uint32_t threads, uint32_t grain) {
  // Aims at four slices per thread over all channels. With 48000 outputs, 2 channels, 4 threads
  // and a grain of 64, share is 6000 and the slice 6016, so each channel gets 8 slices, the last
  // one shorter.
  const uint32_t share = (count * channels + 4 * threads - 1) / (4 * threads);
  const uint32_t length = std::max<uint32_t>(2048, share);
  return (length + grain - 1) / grain * grain;
}

}  // namespace

bool RateStage::SetUp(const RunSettings& s, uint32_t slot_frames) {
  on_ = s.bResample;
  fixed_ = s.bResample && s.nRateTarget == 0;
  slot_frames_ = slot_frames;
  in_rate_ = s.InFormat.nSamplesPerSec;
  out_rate_ = s.nRateTarget ? s.nRateTarget : kResampleTargetRate;
  if (!on_) return true;
  if (fixed_) {
    const DesignError error =
        ResamplerSetup(fixed_state_, in_rate_, kResampleTargetRate, 21200, 100, 12287, slot_frames);
    if (error != DesignError::kNone) {
      Error("%s", DesignErrorText(error));
      return false;
    }
    plan_ = kResamplePlan;
    return true;
  }
  converter_ = std::make_unique<RateConverter>(in_rate_, out_rate_, slot_frames,
                                               s.OutFormat.nChannels < 2 ? 1 : 2);
  plan_ = converter_->Plan();
  return true;
}

void RateStage::Reset() {
  fed_ = 0;
  flushed_ = 0;
  given_ = 0;
  if (!on_) return;
  if (fixed_) {
    ResamplerReset(fixed_state_);
  } else {
    converter_->Reset();
  }
}

uint32_t RateStage::Take(double* const rings[2], uint32_t slot, uint32_t channels,
                         uint32_t count, bool silence) {
  fed_ += count;
  if (silence) flushed_ += count;
  // Includes outputs left over from earlier calls. The difference is unsigned, so given_ must not
  // pass what the plan allows.
  const uint32_t due = static_cast<uint32_t>(plan_.Available(fed_) - given_);
  const size_t offset = static_cast<size_t>(slot) * slot_frames_;
  if (fixed_) {
    // The filter works in place: its outputs are at the slot's front now.
    if (silence) {
      // This filter reads its input from the ring, so silence has to be written there; the
      // converter takes a null pointer instead.
      for (uint32_t c = 0; c < channels; ++c) std::fill_n(rings[c] + offset, count, 0.0);
    }
    ForEachChannel(channels, count, [&](uint32_t c) {
      uint32_t produced = 0;
      ResampleBlock(fixed_state_, BlockView{rings[c], slot, count, slot_frames_}, &produced,
                    static_cast<int>(c));
    });
    return due;
  }
  for (uint32_t c = 0; c < channels; ++c) {
    converter_->Feed(c, silence ? nullptr : rings[c] + offset, count);
  }
  return due;
}

void RateStage::Give(double* const rings[2], uint32_t slot, uint32_t channels, uint32_t count) {
  const size_t offset = static_cast<size_t>(slot) * slot_frames_;
  if (!fixed_ && count > 0) {
    const uint32_t length =
        SliceLength(count, channels, SlicePool::MachineHelpers() + 1, converter_->Grain());
    const uint32_t per_channel = (count + length - 1) / length;
    pool_.Run(per_channel * channels, [&](uint32_t i) {
      // Slices are numbered channel by channel and write separate ranges.
      const uint32_t c = i / per_channel;
      const uint32_t from = (i % per_channel) * length;
      const uint32_t n = std::min(length, count - from);
      converter_->Compute(c, given_ + from, n, rings[c] + offset + from);
    });
    for (uint32_t c = 0; c < channels; ++c) converter_->Drawn(c, given_ + count);
  }
  // Raised last, because the slices above use given_ as their common starting position.
  given_ += count;
}

uint64_t RateStage::Owed() const {
  // Flush silence is subtracted, so it never lengthens the stream.
  const uint64_t total = ConvertedLength(fed_ - flushed_, in_rate_, out_rate_);
  return total > given_ ? total - given_ : 0;
}

uint64_t RateStage::SilenceNeeded() const {
  const uint64_t total = ConvertedLength(fed_ - flushed_, in_rate_, out_rate_);
  const uint64_t need = plan_.InputFor(total);
  return need > fed_ ? need - fed_ : 0;
}

void RateStage::Release() {
  fixed_state_ = ResamplerState();
  converter_.reset();
  // Makes a later Reset return before it touches the freed converter.
  on_ = false;
}

}  // namespace sondrix
