#include "levels/info_format.h"

#include <cmath>

#include "levels/number_text.h"
#include "platform/message.h"

namespace sondrix {
namespace {

class FormatTopic : public InfoTopic {
 public:
  FormatTopic(const WavFormat& fmt, const WaveHeaderDetails& header) : fmt_(fmt), header_(header) {}
  void Add(const double*, uint32_t) override {}
  void PrintBlock() override {
    Message("\nフォーマット\n");
    if (IsFloat(fmt_)) {
      Message("サンプル形式 -> %u bit 浮動小数点\n", static_cast<unsigned>(fmt_.wBitsPerSample));
    } else {
      Message("サンプル形式 -> %u bit 整数\n", static_cast<unsigned>(fmt_.wBitsPerSample));
    }
    Message("コンテナ -> %s\n", header_.bRf64 ? "RF64" : "RIFF");
    if (header_.bExtensible) {
      Message("フォーマットタグ -> 0xFFFE WAVE_FORMAT_EXTENSIBLE (%s)\n",
              IsFloat(fmt_) ? "IEEE float" : "PCM");
      Message("有効ビット -> %u bit\n", static_cast<unsigned>(header_.nValidBits));
      Message("チャンネルマスク -> 0x%08X\n", header_.nChannelMask);
    } else {
      Message("フォーマットタグ -> %s\n", IsFloat(fmt_) ? "0x0003 IEEE float" : "0x0001 PCM");
    }
  }

 private:
  WavFormat fmt_;
  WaveHeaderDetails header_;
};

class ChannelLevelsTopic : public InfoTopic {
 public:
  explicit ChannelLevelsTopic(const WavFormat& fmt) : channels_(fmt.nChannels == 2 ? 2 : 1) {}
  void Add(const double* samples, uint32_t frames) override {
    // The squares of a chunk are summed on their own first, so a long file
    // does not add small terms to one huge sum.
    double chunk[2] = {0.0, 0.0};
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < channels_; ++c) {
        const double v = samples[i * channels_ + c];
        chunk[c] += v * v;
        if (std::fabs(v) > peak_[c]) peak_[c] = std::fabs(v);
      }
    }
    for (uint32_t c = 0; c < channels_; ++c) squares_[c] += chunk[c];
    frames_ += frames;
  }
  void PrintBlock() override {
    Message("\nチャンネル別レベル\n");
    for (uint32_t c = 0; c < channels_; ++c) {
      const std::string db = FixedText(20.0 * std::log10(peak_[c]), 0, 3);
      if (channels_ == 2 && c == 0) {
        Message("ピーク 左 -> %s dBFS\n", db.c_str());
      } else if (channels_ == 2) {
        Message("ピーク 右 -> %s dBFS\n", db.c_str());
      } else {
        Message("ピーク -> %s dBFS\n", db.c_str());
      }
    }
    for (uint32_t c = 0; c < channels_; ++c) {
      const double mean = frames_ ? squares_[c] / static_cast<double>(frames_) : 0.0;
      const std::string db = FixedText(10.0 * std::log10(mean), 0, 3);
      if (channels_ == 2 && c == 0) {
        Message("RMS 左 -> %s dBFS\n", db.c_str());
      } else if (channels_ == 2) {
        Message("RMS 右 -> %s dBFS\n", db.c_str());
      } else {
        Message("RMS -> %s dBFS\n", db.c_str());
      }
    }
  }

 private:
  uint32_t channels_;
  uint64_t frames_ = 0;
  double peak_[2] = {0.0, 0.0};
  double squares_[2] = {0.0, 0.0};
};

}  // namespace

std::unique_ptr<InfoTopic> MakeFormatTopic(const WavFormat& fmt, const WaveHeaderDetails& header) {
  return std::make_unique<FormatTopic>(fmt, header);
}

std::unique_ptr<InfoTopic> MakeChannelLevelsTopic(const WavFormat& fmt) {
  return std::make_unique<ChannelLevelsTopic>(fmt);
}

}  // namespace sondrix
