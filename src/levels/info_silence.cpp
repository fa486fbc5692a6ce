#include "levels/info_silence.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/iir.h"
#include "levels/level_histogram.h"
#include "platform/message.h"
#include "segment/level_scale.h"

namespace sondrix {
namespace {

// The cut-off of the high-pass the block suggests against hum: two octaves
// above 50 Hz hum it takes 24 dB off, and speech keeps its body.
constexpr uint32_t kHumCutoff = 150;
// The highest silence level the options take in 16-bit units.
constexpr double kHighestUnits = 1024.0;

// A name as one word of a shell line.
std::string ShellWord(const std::string& name) {
  if (name.find_first_of(" \t'\"$`\\&|;<>()*?[]#~") == std::string::npos) return name;
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A window's samples: per channel the extremes (for the peak about the mean
// once the mean is known) and the peak after the hum filter.
struct Window {
  double low[2] = {0.0, 0.0};
  double high[2] = {0.0, 0.0};
  double filtered = 0.0;
};

class SilenceTopic : public InfoTopic {
 public:
  SilenceTopic(const WavFormat& fmt, std::string input)
      : fmt_(fmt),
        input_(std::move(input)),
        channels_(fmt.nChannels == 2 ? 2 : 1),
        raw_(IsClassicPcm(fmt) && fmt.wBitsPerSample <= 16) {
    window_frames_ = std::max<uint32_t>(fmt.nSamplesPerSec / 100, 1);
    // Full scale of the doubles the report hands over, on the file's scale.
    scale_ = fmt.wBitsPerSample == 8 ? 128.0 : 32768.0;
    DesignIir(a_, b_, 0, kHumCutoff, static_cast<double>(fmt.nSamplesPerSec), kIirHighPass);
  }

  void Add(const double* samples, uint32_t frames) override {
    for (uint32_t f = 0; f < frames;) {
      const uint32_t n = std::min(frames - f, window_frames_ - in_window_);
      if (channels_ == 2) {
        Scan<2>(samples + 2 * static_cast<size_t>(f), n);
      } else {
        Scan<1>(samples + f, n);
      }
      f += n;
      in_window_ += n;
      frames_ += n;
      if (in_window_ == window_frames_) EndWindow();
    }
  }

  void PrintBlock() override {
    if (in_window_ > 0) EndWindow();
    Message("\n無音の検出\n");
    // A short recording's first windows were waiting for its mean.
    if (!held_.empty()) CentreHeld();
    // The hum filter needs a few windows to settle from the first sample.
    if (windows_ <= kSettling) {
      for (uint64_t i = 0; i < windows_; ++i) filtered_.Add(settling_[i]);
    }
    const FloorAndSound seen = MeasureFloorAndSound(raw_);
    Message("ノイズフロア -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.floor), Units16(seen.floor));
    Message("音のレベル -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.sound), Units16(seen.sound));
    if (Units16(seen.floor) <= kHighestUnits) {
      Suggest(seen, "");
      return;
    }
    // The floor is above every level in units: a DC offset or hum may hold
    // it up, and the detector sees the offset corrected (-autoofs) but not a
    // filter, which needs a run of its own ahead of the split.
    const FloorAndSound dc = MeasureFloorAndSound(centred_);
    const FloorAndSound hum = MeasureFloorAndSound(filtered_);
    if (Units16(dc.floor) <= kHighestUnits) {
      Message("直流成分のずれでフロアが上がっています -> -autoofs で %.1f dBFS\n", Dbfs(dc.floor));
      Suggest(dc, "-autoofs ");
    } else if (Units16(hum.floor) <= kHighestUnits) {
      Message("ハムでフロアが上がっています -> -iir_hpf %u で %.1f dBFS\n", kHumCutoff,
              Dbfs(hum.floor));
      const std::string option = OptionFor(hum);
      Message("分割の例 -> sondrix -iir_hpf %u %s stdout | sondrix %s stdin out.wav\n", kHumCutoff,
              ShellWord(input_).c_str(), option.c_str());
    } else {
      Message("フロアが高く、1024 以下のレベルでは分割できません\n");
      Suggest(seen, "");
    }
  }

 private:
  struct History {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  // Windows before the first minute's end wait for the mean of the
  // recording (of the whole of it when it is shorter) to centre them; the
  // later ones are centred at once on the first minute's mean.
  static constexpr size_t kHeldWindows = 6000;
  static constexpr uint64_t kSettling = 10;

  // n frames of one window, all channels present.
  template <int kChannels>
  void Scan(const double* samples, uint32_t n) {
    if (n == 0) return;
    Window w = current_;
    if (in_window_ == 0) {
      w = Window{};
      for (int c = 0; c < kChannels; ++c) w.low[c] = w.high[c] = samples[c] * scale_;
    }
    History h[kChannels];
    double sum[kChannels];
    for (int c = 0; c < kChannels; ++c) {
      h[c] = history_[c];
      sum[c] = sum_[c];
    }
    const double b0 = b_[0], b1 = b_[1], b2 = b_[2], a1 = a_[1], a2 = a_[2];
    for (uint32_t f = 0; f < n; ++f) {
      for (int c = 0; c < kChannels; ++c) {
        const double x = samples[f * kChannels + c] * scale_;
        if (x < w.low[c]) w.low[c] = x;
        if (x > w.high[c]) w.high[c] = x;
        sum[c] += x;
        const double y = b0 * x + b1 * h[c].x1 + b2 * h[c].x2 + a1 * h[c].y1 + a2 * h[c].y2;
        h[c].x2 = h[c].x1;
        h[c].x1 = x;
        h[c].y2 = h[c].y1;
        h[c].y1 = y;
        w.filtered = std::max(w.filtered, std::fabs(y));
      }
    }
    for (int c = 0; c < kChannels; ++c) {
      history_[c] = h[c];
      sum_[c] = sum[c];
    }
    current_ = w;
  }

  void EndWindow() {
    double r = 0.0;
    for (int c = 0; c < channels_; ++c) {
      r = std::max({r, std::fabs(current_.low[c]), std::fabs(current_.high[c])});
    }
    raw_.Add(r);
    if (windows_ < kSettling) {
      settling_[windows_] = current_.filtered;
    } else {
      filtered_.Add(current_.filtered);
    }
    ++windows_;
    if (held_.size() < kHeldWindows && !centred_on_start_) {
      held_.push_back(current_);
      if (held_.size() == kHeldWindows) CentreHeld();
    } else {
      AddCentred(current_);
    }
    in_window_ = 0;
  }

  // Fixes the mean at what the frames so far give and centres the held windows on it.
  void CentreHeld() {
    for (int c = 0; c < channels_; ++c) mean_[c] = frames_ ? sum_[c] / frames_ : 0.0;
    for (const Window& w : held_) AddCentred(w);
    held_.clear();
    held_.shrink_to_fit();
    centred_on_start_ = true;
  }

  void AddCentred(const Window& w) {
    double m = 0.0;
    for (int c = 0; c < channels_; ++c) {
      m = std::max({m, std::fabs(w.low[c] - mean_[c]), std::fabs(w.high[c] - mean_[c])});
    }
    centred_.Add(m);
  }

  double Dbfs(double level) const { return SampleLevelToDbfs(level, fmt_); }
  // The options' 16-bit units: 8-bit levels count 128 of them each.
  double Units16(double level) const { return fmt_.wBitsPerSample == 8 ? level * 128 : level; }

  // The level between the two (the middle in dB) as a -nosound option: in
  // units where they can say it, else in dB.
  std::string OptionFor(const FloorAndSound& fs) const {
    const double level = std::sqrt(fs.floor * fs.sound);
    const double units = std::round(Units16(level));
    char text[64];
    if (units >= 1 && units <= kHighestUnits) {
      std::snprintf(text, sizeof text, "-nosound 1 %.0f", units);
    } else {
      std::snprintf(text, sizeof text, "-nosound 1 %.1fdB",
                    std::clamp(Dbfs(level), kLowestLevelDb, kHighestLevelDb));
    }
    return text;
  }

  void Suggest(const FloorAndSound& fs, const char* before) const {
    if (!(fs.sound > fs.floor * 2)) {
      // Less than 6 dB apart: no level tells the pauses from the sound.
      Message("分割の例 -> なし (音とフロアの差が 6 dB 未満です)\n");
      return;
    }
    Message("分割の例 -> %s%s\n", before, OptionFor(fs).c_str());
  }

  WavFormat fmt_;
  std::string input_;
  int channels_;
  uint32_t window_frames_ = 1;
  double scale_ = 32768.0;
  double a_[3] = {0.0, 0.0, 0.0};
  double b_[3] = {0.0, 0.0, 0.0};
  History history_[2];
  double sum_[2] = {0.0, 0.0};
  uint64_t frames_ = 0;
  uint32_t in_window_ = 0;
  Window current_;
  uint64_t windows_ = 0;
  double settling_[kSettling] = {};
  std::vector<Window> held_;
  bool centred_on_start_ = false;
  double mean_[2] = {0.0, 0.0};
  // The peaks of 8- and 16-bit data are whole units.
  LevelHistogram raw_;
  LevelHistogram centred_, filtered_;
};

}  // namespace

std::unique_ptr<InfoTopic> MakeSilenceTopic(const WavFormat& fmt, const std::string& input) {
  return std::make_unique<SilenceTopic>(fmt, input);
}

}  // namespace sondrix
