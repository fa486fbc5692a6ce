#include "levels/info_silence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// Two doubles side by side, one channel in each lane.
typedef double Lanes __attribute__((vector_size(16)));

Lanes LoadLanes(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The 10 ms windows a run of frames falls into: calls scan(offset, n) for
// each stretch of n frames that stays inside one window (at offset frames
// into the run) and end() after each full window.
class WindowWalk {
 public:
  explicit WindowWalk(uint32_t frames) : frames_(frames) {}
  template <typename Scan, typename End>
  void Walk(uint32_t frames, Scan scan, End end) {
    for (uint32_t f = 0; f < frames;) {
      const uint32_t n = std::min(frames - f, frames_ - in_window_);
      scan(f, n, in_window_ == 0);
      f += n;
      in_window_ += n;
      if (in_window_ == frames_) {
        end();
        in_window_ = 0;
      }
    }
  }
  // Ends a last, partial window.
  template <typename End>
  void Finish(End end) {
    if (in_window_ > 0) end();
    in_window_ = 0;
  }

 private:
  uint32_t frames_;
  uint32_t in_window_ = 0;
};

// A window's samples per channel: its extremes, for the peak as it comes
// and the peak about the mean once the mean is known.
struct Extremes {
  double low[2] = {0.0, 0.0};
  double high[2] = {0.0, 0.0};
};

// The peak of each window as it comes and about the recording's mean.
class ExtremePeaks {
 public:
  ExtremePeaks(const WavFormat& fmt, int channels, double scale)
      : channels_(channels), scale_(scale), windows_(WindowFrames(fmt)),
        raw_(IsClassicPcm(fmt) && fmt.wBitsPerSample <= 16) {}

  static uint32_t WindowFrames(const WavFormat& fmt) {
    return std::max<uint32_t>(fmt.nSamplesPerSec / 100, 1);
  }

  void Add(const double* samples, uint32_t frames) {
    windows_.Walk(frames, [&](uint32_t at, uint32_t n, bool fresh) {
      if (channels_ == 2) {
        ScanStereo(samples + 2 * static_cast<size_t>(at), n, fresh);
      } else {
        ScanMono(samples + at, n, fresh);
      }
    }, [&] { EndWindow(); });
  }

  // The histograms of all windows, the mean taken.
  const LevelHistogram& Raw() {
    Finish();
    return raw_;
  }
  const LevelHistogram& Centred() {
    Finish();
    return centred_;
  }

 private:
  // Windows before the first minute's end wait for the mean of the
  // recording (of the whole of it when it is shorter) to centre them; the
  // later ones are centred at once on the first minute's mean.
  static constexpr size_t kHeldWindows = 6000;

  // Both channels in the lanes of a vector, each lane with the operations
  // and order of the one-channel loop, so the filter's state and the sums
  // stay in registers.
  void ScanStereo(const double* samples, uint32_t n, bool fresh) {
    Lanes low = {current_.low[0], current_.low[1]}, high = {current_.high[0], current_.high[1]};
    const Lanes scale = {scale_, scale_};
    if (fresh) low = high = LoadLanes(samples) * scale;
    Lanes sum = {sum_[0], sum_[1]};
    for (uint32_t f = 0; f < n; ++f) {
      const Lanes x = LoadLanes(samples + 2 * static_cast<size_t>(f)) * scale;
      low = x < low ? x : low;
      high = x > high ? x : high;
      sum += x;
    }
    for (int c = 0; c < 2; ++c) {
      current_.low[c] = low[c];
      current_.high[c] = high[c];
      sum_[c] = sum[c];
    }
    frames_ += n;
  }

  void ScanMono(const double* samples, uint32_t n, bool fresh) {
    double low = current_.low[0], high = current_.high[0], sum = sum_[0];
    if (fresh) low = high = samples[0] * scale_;
    for (uint32_t f = 0; f < n; ++f) {
      const double x = samples[f] * scale_;
      low = x < low ? x : low;
      high = x > high ? x : high;
      sum += x;
    }
    current_.low[0] = low;
    current_.high[0] = high;
    sum_[0] = sum;
    frames_ += n;
  }

  void EndWindow() {
    double r = 0.0;
    for (int c = 0; c < channels_; ++c) {
      r = std::max({r, std::fabs(current_.low[c]), std::fabs(current_.high[c])});
    }
    raw_.Add(r);
    if (!centred_on_start_) {
      held_.push_back(current_);
      if (held_.size() == kHeldWindows) CentreHeld();
    } else {
      AddCentred(current_);
    }
  }

  void Finish() {
    windows_.Finish([&] { EndWindow(); });
    // A short recording's windows were waiting for its mean.
    if (!centred_on_start_) CentreHeld();
  }

  // Fixes the mean at what the frames so far give and centres the held
  // windows on it.
  void CentreHeld() {
    for (int c = 0; c < channels_; ++c) mean_[c] = frames_ ? sum_[c] / frames_ : 0.0;
    for (const Extremes& w : held_) AddCentred(w);
    held_.clear();
    held_.shrink_to_fit();
    centred_on_start_ = true;
  }

  void AddCentred(const Extremes& w) {
    double m = 0.0;
    for (int c = 0; c < channels_; ++c) {
      m = std::max({m, std::fabs(w.low[c] - mean_[c]), std::fabs(w.high[c] - mean_[c])});
    }
    centred_.Add(m);
  }

  int channels_;
  double scale_;
  WindowWalk windows_;
  Extremes current_;
  double sum_[2] = {0.0, 0.0};
  uint64_t frames_ = 0;
  std::vector<Extremes> held_;
  bool centred_on_start_ = false;
  double mean_[2] = {0.0, 0.0};
  // The peaks of 8- and 16-bit data are whole units.
  LevelHistogram raw_;
  LevelHistogram centred_;
};

// The peak of each window after the hum filter, each channel filtered on
// its own.
class HumPeaks {
 public:
  HumPeaks(const WavFormat& fmt, int channels, double scale)
      : channels_(channels), scale_(scale), windows_(ExtremePeaks::WindowFrames(fmt)) {
    DesignIir(a_, b_, 0, kHumCutoff, static_cast<double>(fmt.nSamplesPerSec), kIirHighPass);
  }

  void Add(const double* samples, uint32_t frames) {
    windows_.Walk(frames, [&](uint32_t at, uint32_t n, bool) {
      if (channels_ == 2) {
        ScanStereo(samples + 2 * static_cast<size_t>(at), n);
      } else {
        ScanMono(samples + at, n);
      }
    }, [&] { EndWindow(); });
  }

  const LevelHistogram& Filtered() {
    windows_.Finish([&] { EndWindow(); });
    // The filter needs a few windows to settle from the first sample: they
    // count only in a recording too short for more.
    if (count_ <= kSettling) {
      for (uint64_t i = 0; i < count_; ++i) filtered_.Add(settling_[i]);
      count_ = kSettling + 1;
    }
    return filtered_;
  }

 private:
  struct History {
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  static constexpr uint64_t kSettling = 10;

  // One step of the filter: the same operations in the same order for a
  // channel alone or for both in the lanes of a vector.
  template <typename T>
  static T Step(T x, T& x1, T& x2, T& y1, T& y2, const double* a, const double* b) {
    const T y = b[0] * x + b[1] * x1 + b[2] * x2 + a[1] * y1 + a[2] * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  void ScanMono(const double* samples, uint32_t n) {
    History h = history_[0];
    double peak = peak_;
    for (uint32_t f = 0; f < n; ++f) {
      const double y = Step(samples[f] * scale_, h.x1, h.x2, h.y1, h.y2, a_, b_);
      peak = std::max(peak, std::fabs(y));
    }
    history_[0] = h;
    peak_ = peak;
  }

  void ScanStereo(const double* samples, uint32_t n) {
    Lanes x1 = {history_[0].x1, history_[1].x1}, x2 = {history_[0].x2, history_[1].x2};
    Lanes y1 = {history_[0].y1, history_[1].y1}, y2 = {history_[0].y2, history_[1].y2};
    const Lanes scale = {scale_, scale_};
    // Each channel's largest magnitude; the window's is the larger of them.
    Lanes peak = {peak_, peak_};
    for (uint32_t f = 0; f < n; ++f) {
      const Lanes y = Step(LoadLanes(samples + 2 * static_cast<size_t>(f)) * scale, x1, x2, y1, y2, a_, b_);
      const Lanes m = y < 0 ? -y : y;
      peak = peak < m ? m : peak;
    }
    for (int c = 0; c < 2; ++c) history_[c] = {x1[c], x2[c], y1[c], y2[c]};
    peak_ = std::max(peak[0], peak[1]);
  }

  void EndWindow() {
    if (count_ < kSettling) {
      settling_[count_] = peak_;
    } else {
      filtered_.Add(peak_);
    }
    ++count_;
    peak_ = 0.0;
  }

  int channels_;
  double scale_;
  WindowWalk windows_;
  double a_[3] = {0.0, 0.0, 0.0};
  double b_[3] = {0.0, 0.0, 0.0};
  History history_[2];
  double peak_ = 0.0;
  uint64_t count_ = 0;
  double settling_[kSettling] = {};
  LevelHistogram filtered_;
};

// Full scale of the doubles the report hands over, on the file's scale.
double FileScale(const WavFormat& fmt) { return fmt.wBitsPerSample == 8 ? 128.0 : 32768.0; }

class SilenceTopic : public InfoTopic {
 public:
  SilenceTopic(const WavFormat& fmt, std::string input)
      : fmt_(fmt),
        input_(std::move(input)),
        extremes_(fmt, fmt.nChannels == 2 ? 2 : 1, FileScale(fmt)),
        hum_(fmt, fmt.nChannels == 2 ? 2 : 1, FileScale(fmt)) {}

  void Add(const double* samples, uint32_t frames) override {
    extremes_.Add(samples, frames);
    hum_.Add(samples, frames);
  }
  // The extremes and the hum filter keep apart.
  uint32_t Parts() const override { return 2; }
  void AddPart(uint32_t part, const double* samples, uint32_t frames) override {
    if (part == 0) {
      extremes_.Add(samples, frames);
    } else {
      hum_.Add(samples, frames);
    }
  }

  void PrintBlock() override {
    Message("\n無音の検出\n");
    const FloorAndSound seen = MeasureFloorAndSound(extremes_.Raw());
    Message("ノイズフロア -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.floor), Units16(seen.floor));
    Message("音のレベル -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.sound), Units16(seen.sound));
    if (Units16(seen.floor) <= kHighestUnits) {
      Suggest(seen, "");
      return;
    }
    // The floor is above every level in units: a DC offset or hum may hold
    // it up, and the detector sees the offset corrected (-autoofs) but not a
    // filter, which needs a run of its own ahead of the split.
    const FloorAndSound dc = MeasureFloorAndSound(extremes_.Centred());
    const FloorAndSound hum = MeasureFloorAndSound(hum_.Filtered());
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
  ExtremePeaks extremes_;
  HumPeaks hum_;
};

}  // namespace

std::unique_ptr<InfoTopic> MakeSilenceTopic(const WavFormat& fmt, const std::string& input) {
  return std::make_unique<SilenceTopic>(fmt, input);
}

}  // namespace sondrix
