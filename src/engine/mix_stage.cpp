/*
 * Mixes a second sound file into blocks of samples. At equal rates Block hands the call straight
 * to the file; otherwise it decodes file frames, feeds them to a rate converter and adds the
 * outputs at the caller's position. The converter, the file position and the fed and drawn counts
 * advance together, so the stream runs forward and a step back starts it over.
 */
#include "engine/mix_stage.h"

#include <algorithm>

namespace sondrix {

MixFileRefusal MixStage::Open(const std::string& name, const WavFormat& format,
                              uint32_t block_size) {
  Close();
  const MixFileRefusal refusal = file_.Open(name, format, block_size);
  // converter_ is still empty here after Close, and that is what makes Block pass its calls on to
  // file_.
  if (refusal || file_.Rate() == format.nSamplesPerSec) return refusal;
  channels_ = format.nChannels < 2 ? 1 : 2;
  const uint32_t block = file_.BlockFrames();
  converter_ = std::make_unique<RateConverter>(file_.Rate(), format.nSamplesPerSec, block, channels_);
  length_ = ConvertedLength(file_.Frames(), file_.Rate(), format.nSamplesPerSec);
  for (auto& in : in_) in.assign(block, 0.0);
  Restart();
  return refusal;
}

void MixStage::Restart() {
  converter_->Reset();
  read_at_ = file_.Start();
  fed_ = 0;
  next_ = 0;
}

bool MixStage::FeedUpTo(uint64_t end, const WavFormat& format, std::string& error) {
  const uint64_t need = converter_->Plan().InputFor(end);
  const uint32_t block = file_.BlockFrames();
  while (fed_ < need) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(block, need - fed_));
    const int64_t got = file_.Decode(&read_at_, in_[0].data(), in_[1].data(), want, format, error);
    if (got < 0) return false;
    // With no frames left to decode, silence counts as want frames, so fed_ still reaches need and
    // the loop ends.
    const uint32_t count = got > 0 ? static_cast<uint32_t>(got) : want;
    for (uint32_t c = 0; c < channels_; ++c) converter_->Feed(c, got > 0 ? in_[c].data() : nullptr, count);
    fed_ += count;
  }
  return true;
}

bool MixStage::Block(int64_t* at, double* channel0, double* channel1, uint32_t first,
                     uint32_t frames, double level1, double level2, const WavFormat& format,
                     std::string& error) {
  if (!converter_) return file_.Block(at, channel0, channel1, first, frames, level1, level2, format, error);
  if (*at < 0) return true;
  const uint64_t from = static_cast<uint64_t>(*at);
  // A jump forward needs no restart, but a step back decodes and feeds the file again from its
  // start.
  if (from < next_) Restart();
  // Frames past the end of the converted stream are left as they are.
  const uint64_t end = std::min<uint64_t>(from + frames, length_);
  // Also taken at or past length_. With length_ 1000, from 900 and frames 200, end is 1000 and
  // only 100 frames are mixed.
  if (end <= from) return true;
  const uint32_t count = static_cast<uint32_t>(end - from);
  // Outputs between the last one and this position are passed over: the
  // frames only they read need not be kept.
  for (uint32_t c = 0; c < channels_; ++c) converter_->Drawn(c, from);
  if (!FeedUpTo(end, format, error)) return false;
  out_.resize(count);
  double* channels[2] = {channel0, channel1};
  for (uint32_t c = 0; c < channels_; ++c) {
    converter_->Compute(c, from, count, out_.data());
    converter_->Drawn(c, end);
    double* x = channels[c] + first;
    for (uint32_t j = 0; j < count; ++j) x[j] = x[j] * level1 + out_[j] * level2;
  }
  next_ = end;
  *at = static_cast<int64_t>(end);
  return true;
}

void MixStage::Close() {
  file_.Close();
  converter_.reset();
  length_ = 0;
}

}  // namespace sondrix
