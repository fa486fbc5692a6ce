/*
 * Builds three blocks of the information run. The format and metadata blocks print what the header
 * gave and take no samples. The channel block gathers a peak and a sum of squares per channel,
 * chunk after chunk, and turns them into decibels only when it prints, so its PrintBlock has to
 * follow the last Add.
 */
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
  uint32_t Parts() const override { return 0; }  // from the header alone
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
      // The valid bits can be fewer than the sample size printed above, such as 24 in a 32 bit
      // sample.
      Message("有効ビット -> %u bit\n", static_cast<unsigned>(header_.nValidBits));
      Message("チャンネルマスク -> 0x%08X\n", header_.nChannelMask);
    } else {
      Message("フォーマットタグ -> %s\n", IsFloat(fmt_) ? "0x0003 IEEE float" : "0x0001 PCM");
    }
  }

 private:
  // Copies, because MakeInfoTopics can be given a temporary header that is gone before the block
  // prints.
  WavFormat fmt_;
  WaveHeaderDetails header_;
};

class ChannelLevelsTopic : public InfoTopic {
 public:
  explicit ChannelLevelsTopic(const WavFormat& fmt) : channels_(fmt.nChannels == 2 ? 2 : 1) {}
  void Add(const double* samples, uint32_t frames) override {
    if (channels_ == 2) {
      Scan<2>(samples, frames);
    } else {
      Scan<1>(samples, frames);
    }
    frames_ += frames;
  }
  void PrintBlock() override {
    Message("\nチャンネル別レベル\n");
    for (uint32_t c = 0; c < channels_; ++c) {
      // A peak of 0.5 prints as about -6.021. With no frames or only zeros the peak stays 0, and
      // FixedText is handed minus infinity.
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
      // Frames, not samples, are the divisor, since each channel has a sum of its own. Without the
      // test, empty data would give 0/0, a NaN.
      const double mean = frames_ ? squares_[c] / static_cast<double>(frames_) : 0.0;
      // The mean is still a square, so the factor is 10 and no root is taken: a full-scale sine
      // has a mean of 0.5 and prints as about -3.010.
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
  // The squares of a chunk are summed on their own first, so a long file
  // does not add small terms to one huge sum.
  template <uint32_t kChannels>
  void Scan(const double* samples, uint32_t frames) {
    // The peak carries on from the earlier chunks, while the sum starts at zero and is added to
    // the total after the loop.
    double chunk[kChannels] = {}, peak[kChannels];
    for (uint32_t c = 0; c < kChannels; ++c) peak[c] = peak_[c];
    for (uint32_t i = 0; i < frames; ++i) {
      for (uint32_t c = 0; c < kChannels; ++c) {
        const double v = samples[i * kChannels + c];
        chunk[c] += v * v;
        if (std::fabs(v) > peak[c]) peak[c] = std::fabs(v);
      }
    }
    for (uint32_t c = 0; c < kChannels; ++c) {
      squares_[c] += chunk[c];
      peak_[c] = peak[c];
    }
  }

  uint32_t channels_;
  uint64_t frames_ = 0;
  double peak_[2] = {0.0, 0.0};
  double squares_[2] = {0.0, 0.0};
};

// A fixed-width text field of bext, up to its first NUL.
std::string Field(const std::string& bext, size_t at, size_t width) {
  if (bext.size() < at + width) return std::string();
  const std::string field = bext.substr(at, width);
  // A field that fills its width has no NUL: find then gives npos, and substr keeps the whole
  // field.
  return field.substr(0, field.find('\0'));
}

class MetadataTopic : public InfoTopic {
 public:
  MetadataTopic(const WaveMetadata& meta, uint32_t rate) : meta_(meta), rate_(rate) {}
  void Add(const double*, uint32_t) override {}
  uint32_t Parts() const override { return 0; }  // from the header alone
  void PrintBlock() override {
    if (meta_.Empty()) return;
    Message("\nメタデータ\n");
    // INFO's entries: a four-letter id, a size, the text (NUL-ended), a pad.
    const std::string& list = meta_.sListInfo;
    for (size_t at = 4; at + 8 <= list.size();) {
      // The size is little-endian. Each byte goes through uint8_t because a negative char would
      // spread its sign over the higher bits, and the top byte is made unsigned before its shift
      // so that 128 or more does not overflow an int.
      const uint32_t size = static_cast<uint8_t>(list[at + 4]) | (static_cast<uint8_t>(list[at + 5]) << 8) |
                            (static_cast<uint8_t>(list[at + 6]) << 16) |
                            (static_cast<uint32_t>(static_cast<uint8_t>(list[at + 7])) << 24);
      // An entry that claims more than is left ends the walk. The loop condition keeps this
      // subtraction from going below zero.
      if (size > list.size() - at - 8) break;
      const std::string text = list.substr(at + 8, size);
      Message("%s -> %s\n", list.substr(at, 4).c_str(), text.substr(0, text.find('\0')).c_str());
      // Odd sizes are followed by one pad byte: a text of 5 bytes moves on by 14, as does one of
      // 6. The step is at least 8, so the loop ends even on empty entries.
      at += 8 + size + (size & 1u);
    }
    if (meta_.sBext.empty()) return;
    Message("bext 作成者 -> %s\n", Field(meta_.sBext, 256, 32).c_str());
    Message("bext 日付 -> %s %s\n", Field(meta_.sBext, 320, 10).c_str(), Field(meta_.sBext, 330, 8).c_str());
    const uint64_t reference = BextTimeReference(meta_.sBext);
    // A reference of 172800000 at 48000 gives 3600 seconds; a rate of 0 gives 0 instead of a
    // division by zero.
    const double seconds = rate_ ? static_cast<double>(reference) / rate_ : 0.0;
    Message("bext 時刻参照 -> %llu サンプル (%.3f 秒)\n", static_cast<unsigned long long>(reference),
            seconds);
  }

 private:
  WaveMetadata meta_;
  uint32_t rate_;
};

}  // namespace

std::unique_ptr<InfoTopic> MakeMetadataTopic(const WaveMetadata& meta, uint32_t rate) {
  return std::make_unique<MetadataTopic>(meta, rate);
}

std::unique_ptr<InfoTopic> MakeFormatTopic(const WavFormat& fmt, const WaveHeaderDetails& header) {
  return std::make_unique<FormatTopic>(fmt, header);
}

std::unique_ptr<InfoTopic> MakeChannelLevelsTopic(const WavFormat& fmt) {
  return std::make_unique<ChannelLevelsTopic>(fmt);
}

}  // namespace sondrix
