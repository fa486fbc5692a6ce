#include "levels/loudness_report.h"

#include <cmath>

#include "levels/loudness_meter.h"
#include "levels/number_text.h"
#include "platform/message.h"

namespace sondrix {
namespace {

std::string Figure(double v) { return FixedText(v, 0, 2); }

double PeakDb(double peak) { return 20.0 * std::log10(peak); }

class LoudnessTopic : public InfoTopic {
 public:
  explicit LoudnessTopic(const WavFormat& fmt) : meter_(fmt.nSamplesPerSec, fmt.nChannels) {}

  void Add(const double* samples, uint32_t frames) override { meter_.Add(samples, frames); }
  // The true peak of each channel, then the loudness.
  uint32_t Parts() const override { return meter_.Channels() + 1; }
  void AddPart(uint32_t part, const double* samples, uint32_t frames) override {
    if (part < meter_.Channels()) {
      meter_.AddTruePeak(part, samples, frames);
    } else {
      meter_.AddLoudness(samples, frames);
    }
  }

  void PrintBlock() override {
    Message("\nラウドネス\n");
    Message("統合ラウドネス -> %s LUFS\n", Figure(meter_.Integrated()).c_str());
    Message("ラウドネスレンジ -> %s LU\n", Figure(meter_.Range()).c_str());
    Message("最大モーメンタリラウドネス -> %s LUFS\n", Figure(meter_.MaxMomentary()).c_str());
    Message("最大ショートタームラウドネス -> %s LUFS\n", Figure(meter_.MaxShortTerm()).c_str());
    if (meter_.Channels() == 2) {
      Message("トゥルーピーク 左 -> %s dBTP\n", Figure(PeakDb(meter_.TruePeak(0))).c_str());
      Message("トゥルーピーク 右 -> %s dBTP\n", Figure(PeakDb(meter_.TruePeak(1))).c_str());
    } else {
      Message("トゥルーピーク -> %s dBTP\n", Figure(PeakDb(meter_.TruePeak(0))).c_str());
    }
    if (!meter_.Measurable())
      Warning("400 ms のブロックが絶対ゲート (-70 LUFS) を超えないため、統合ラウドネスは測れません\n");
  }

 private:
  LoudnessMeter meter_;
};

}  // namespace

std::unique_ptr<InfoTopic> MakeLoudnessTopic(const WavFormat& fmt) {
  return std::make_unique<LoudnessTopic>(fmt);
}

}  // namespace sondrix
