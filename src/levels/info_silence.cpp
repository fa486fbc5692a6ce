#include "levels/info_silence.h"

#include <algorithm>
#include <cmath>

#include "filters/iir.h"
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

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0.0;
  const size_t i = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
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
      : fmt_(fmt), input_(std::move(input)), channels_(fmt.nChannels == 2 ? 2 : 1) {
    window_frames_ = std::max<uint32_t>(fmt.nSamplesPerSec / 100, 1);
    // Full scale of the doubles the report hands over, on the file's scale.
    scale_ = fmt.wBitsPerSample == 8 ? 128.0 : 32768.0;
    DesignIir(a_, b_, 0, kHumCutoff, static_cast<double>(fmt.nSamplesPerSec), kIirHighPass);
  }

  void Add(const double* samples, uint32_t frames) override {
    for (uint32_t f = 0; f < frames; ++f) {
      if (in_window_ == 0) current_ = Window{};
      for (int c = 0; c < channels_; ++c) {
        const double x = samples[f * channels_ + c] * scale_;
        if (in_window_ == 0 || x < current_.low[c]) current_.low[c] = x;
        if (in_window_ == 0 || x > current_.high[c]) current_.high[c] = x;
        sum_[c] += x;
        History& h = history_[c];
        const double y = b_[0] * x + b_[1] * h.x1 + b_[2] * h.x2 + a_[1] * h.y1 + a_[2] * h.y2;
        h.x2 = h.x1;
        h.x1 = x;
        h.y2 = h.y1;
        h.y1 = y;
        current_.filtered = std::max(current_.filtered, std::fabs(y));
      }
      ++frames_;
      if (++in_window_ == window_frames_) {
        windows_.push_back(current_);
        in_window_ = 0;
      }
    }
  }

  void PrintBlock() override {
    if (in_window_ > 0) {
      windows_.push_back(current_);
      in_window_ = 0;
    }
    Message("\n無音の検出\n");
    double mean[2] = {0.0, 0.0};
    for (int c = 0; c < channels_; ++c) mean[c] = frames_ ? sum_[c] / frames_ : 0.0;
    std::vector<double> raw, centred, filtered;
    for (const Window& w : windows_) {
      double r = 0.0, m = 0.0;
      for (int c = 0; c < channels_; ++c) {
        r = std::max({r, std::fabs(w.low[c]), std::fabs(w.high[c])});
        m = std::max({m, std::fabs(w.low[c] - mean[c]), std::fabs(w.high[c] - mean[c])});
      }
      raw.push_back(r);
      centred.push_back(m);
      filtered.push_back(w.filtered);
    }
    // The hum filter needs a few windows to settle from the first sample.
    if (filtered.size() > 10) filtered.erase(filtered.begin(), filtered.begin() + 10);
    const FloorAndSound seen = MeasureFloorAndSound(raw);
    Message("ノイズフロア -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.floor), Units16(seen.floor));
    Message("音のレベル -> %.1f dBFS (16 bit 単位 %.0f)\n", Dbfs(seen.sound), Units16(seen.sound));
    if (Units16(seen.floor) <= kHighestUnits) {
      Suggest(seen, "");
      return;
    }
    // The floor is above every level in units: a DC offset or hum may hold
    // it up, and the detector sees the offset corrected (-autoofs) but not a
    // filter, which needs a run of its own ahead of the split.
    const FloorAndSound dc = MeasureFloorAndSound(centred);
    const FloorAndSound hum = MeasureFloorAndSound(filtered);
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
  std::vector<Window> windows_;
};

}  // namespace

FloorAndSound MeasureFloorAndSound(std::vector<double> peaks) {
  FloorAndSound fs;
  if (peaks.empty()) return fs;
  std::sort(peaks.begin(), peaks.end());
  const double middle = std::sqrt(Percentile(peaks, 0.05) * Percentile(peaks, 0.95));
  const auto split = std::lower_bound(peaks.begin(), peaks.end(), middle);
  const std::vector<double> quiet(peaks.begin(), split);
  const std::vector<double> loud(split, peaks.end());
  fs.floor = quiet.empty() ? peaks.front() : Percentile(quiet, 0.99);
  fs.sound = loud.empty() ? peaks.back() : Percentile(loud, 0.5);
  return fs;
}

std::unique_ptr<InfoTopic> MakeSilenceTopic(const WavFormat& fmt, const std::string& input) {
  return std::make_unique<SilenceTopic>(fmt, input);
}

}  // namespace sondrix
