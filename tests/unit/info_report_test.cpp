#include "levels/info_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "levels/level_analysis.h"
#include "levels/number_text.h"
#include "platform/file.h"
#include "platform/message.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::TempDir;

// Keeps what it is handed and prints a block that shows it.
class RecordingTopic : public InfoTopic {
 public:
  explicit RecordingTopic(std::vector<double>* seen) : seen_(seen) {}
  void Add(const double* samples, uint32_t frames) override {
    chunks_++;
    seen_->insert(seen_->end(), samples, samples + frames * channels_);
  }
  void PrintBlock() override { Message("\n記録\n塊 -> %d\n", chunks_); }
  unsigned channels_ = 2;

 private:
  std::vector<double>* seen_;
  int chunks_ = 0;
};

TEST(InfoReport, TopicsSeeEveryFrameAtUnitScaleAndPrintAfterTheLevels) {
  TempDir dir;
  const std::vector<int16_t> pcm = {-32768, 16384, 0, -1, 32767, 8, 100, -100, 3, 4};
  dir.Write("in.wav", test::BuildWav({.channels = 2, .rate = 48000, .bits = 16}, test::Pcm16(pcm)));
  std::vector<double> seen;
  InfoTopics topics;
  topics.push_back(std::make_unique<RecordingTopic>(&seen));
  testing::internal::CaptureStderr();
  // 8-byte chunks: two frames each, and a last chunk of one frame.
  EXPECT_EQ(InfoReport(dir.File("in.wav"), 8, MakeWavFormat(2, 48000, 16), 44, 20, std::move(topics)), 1);
  const std::string err = test::FromCp932(testing::internal::GetCapturedStderr());
  ASSERT_EQ(seen.size(), pcm.size());
  for (size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(seen[i], pcm[i] / 32768.0) << i;
  // The block comes last, right after the RMS line (left channel:
  // sqrt((2^30 + 32767^2 + 100^2 + 3^2) / 5) = 20724.0).
  const std::string tail = "RMS: -3.980 dB\n\n記録\n塊 -> 3\n";
  ASSERT_GE(err.size(), tail.size()) << err;
  EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
}

TEST(InfoReport, EightBitMonoIsCentredAndScaledBy128) {
  TempDir dir;
  dir.Write("in.wav", test::BuildWav({.channels = 1, .rate = 8000, .bits = 8}, test::Pcm8({0, 128, 255, 64})));
  std::vector<double> seen;
  auto topic = std::make_unique<RecordingTopic>(&seen);
  topic->channels_ = 1;
  InfoTopics topics;
  topics.push_back(std::move(topic));
  testing::internal::CaptureStderr();
  InfoReport(dir.File("in.wav"), 1024, MakeWavFormat(1, 8000, 8), 44, 4, std::move(topics));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen, (std::vector<double>{-1.0, 0.0, 127.0 / 128, -0.5}));
}

// The one pass gives the three searches' figures to the last digit, also
// where the running sums fold inside the file.
TEST(InfoReport, LevelLinesAreThoseOfTheSearches) {
  TempDir dir;
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(-32768, 32767);
  std::vector<int16_t> pcm(2 * 30011);
  for (auto& v : pcm) v = static_cast<int16_t>(value(rng));
  const WavFormat fmt = MakeWavFormat(2, 44100, 16);
  const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
  dir.Write("in.wav", test::BuildWav({.channels = 2, .rate = 44100, .bits = 16}, test::Pcm16(pcm)));

  FileHandle f = OpenFile(dir.File("in.wav"), OpenMode::kRead);
  std::vector<uint8_t> buf(4096 + 1024);
  const int peak = PeakSearch(f, fmt, 44, bytes, buf.data(), 4096, false);
  const double avg = LevelSearch(f, fmt, 44, bytes, buf.data(), 4096, false, false);
  const double rms = LevelSearch(f, fmt, 44, bytes, buf.data(), 4096, true, false);
  CloseFile(f);

  testing::internal::CaptureStderr();
  InfoReport(dir.File("in.wav"), 4096, fmt, 44, bytes, InfoTopics{});
  const std::string err = test::FromCp932(testing::internal::GetCapturedStderr());
  EXPECT_NE(err.find("ピーク値: " + std::to_string(peak) + "  "), std::string::npos) << err;
  EXPECT_NE(err.find("平均音量: " + FixedText(LevelDb(avg), 5, 3) + " dB\n"), std::string::npos) << err;
  EXPECT_NE(err.find("RMS: " + FixedText(LevelDb(rms), 5, 3) + " dB\n"), std::string::npos) << err;
}


// A topic fed in its parts (as the report's threads feed it) prints the
// block it prints when fed whole, to the last digit: a recording with a DC
// offset, hum and a floor of noise, in chunks that cut its windows.
TEST(InfoReport, TopicsFedInPartsPrintWhatTheyPrintFedWhole) {
  for (unsigned channels : {1u, 2u}) {
    SCOPED_TRACE(channels);
    const WavFormat fmt = MakeWavFormat(channels, 8000, 16);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.002);
    std::vector<double> x(channels * 8000 * 3);
    for (size_t i = 0; i < x.size(); ++i) {
      const double t = static_cast<double>(i / channels) / 8000;
      const double tone = (i / channels / 4000) % 2 ? 0.3 * std::sin(2 * 3.14159265 * 440 * t) : 0.0;
      x[i] = std::round((0.1 + 0.08 * std::sin(2 * 3.14159265 * 50 * t) + tone + noise(rng)) * 32768) / 32768;
    }
    auto block = [&](bool in_parts) {
      InfoTopics topics = MakeInfoTopics(fmt, "in.wav");
      testing::internal::CaptureStderr();
      for (auto& topic : topics) {
        for (size_t at = 0; at < x.size() / channels;) {
          const uint32_t n = std::min<uint32_t>(1237, static_cast<uint32_t>(x.size() / channels - at));
          if (in_parts) {
            for (uint32_t p = 0; p < topic->Parts(); ++p) topic->AddPart(p, &x[at * channels], n);
          } else {
            topic->Add(&x[at * channels], n);
          }
          at += n;
        }
        topic->PrintBlock();
      }
      return testing::internal::GetCapturedStderr();
    };
    const std::string whole = block(false);
    EXPECT_NE(whole.find("dBTP"), std::string::npos) << whole;
    EXPECT_EQ(block(true), whole);
  }
}

}  // namespace
}  // namespace sondrix
