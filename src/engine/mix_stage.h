// -mixfile as a stage of the filter engine: the mixing file, and where its
// rate is not the input's, the rate converter that brings it there. The
// position the caller holds is a frame of the mixing stream at the input's
// rate, so the passes and the splits move it as they move their own frames.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "filters/rate_converter.h"
#include "wav/mix_file.h"
#include "wav/wav_format.h"

namespace sondrix {

class MixStage {
 public:
  // Opens the file to be mixed into samples of `format` (the output's
  // channels and sample format at the input's rate).
  [[nodiscard]] MixFileRefusal Open(const std::string& name, const WavFormat& format,
                                    uint32_t block_size);
  // Frame 0 of the stream (-1 when no file is open).
  int64_t Start() const { return file_.Start(); }
  // The file's own rate when it is converted, else 0.
  uint32_t ConvertedFrom() const { return converter_ ? file_.Rate() : 0; }

  // As MixFile::Block, at the input's rate: the frames from *at on, of a
  // converted file too.
  [[nodiscard]] bool Block(int64_t* at, double* channel0, double* channel1, uint32_t first,
                           uint32_t frames, double level1, double level2, const WavFormat& format,
                           std::string& error);
  void Close();

 private:
  // Feeds the converter until the outputs before `end` can be computed: the
  // file's frames, then the silence that flushes its filter.
  [[nodiscard]] bool FeedUpTo(uint64_t end, const WavFormat& format, std::string& error);
  // Back to the start of the stream, for a position behind the last one.
  void Restart();

  MixFile file_;
  std::unique_ptr<RateConverter> converter_;
  uint32_t channels_ = 0;
  uint64_t length_ = 0;  // the converted stream's frames
  int64_t read_at_ = 0;  // the next frame of the file to feed
  uint64_t fed_ = 0;     // frames fed, the flushing silence included
  uint64_t next_ = 0;    // the next output of the converter
  std::vector<double> in_[2], out_;
};

}  // namespace sondrix
