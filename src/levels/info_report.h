// The information run's report (-info): the level lines, then one block per
// topic, all measured in one pass over the data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wav/wav_format.h"

namespace sondrix {

// One topic of the report. It sees every whole frame of the data once, in
// order, as interleaved doubles at full scale +-1.0 (one value per channel of
// the format), then prints its block: an empty line, a heading line, and one
// "name -> value unit" line per figure.
class InfoTopic {
 public:
  virtual ~InfoTopic() = default;
  virtual void Add(const double* samples, uint32_t frames) = 0;
  virtual void PrintBlock() = 0;
  // A topic whose work falls into parts with state of their own (each
  // channel, say) may let them take the frames side by side: AddPart(i)
  // for every i below Parts() does what Add does.
  virtual uint32_t Parts() const { return 1; }
  virtual void AddPart(uint32_t, const double* samples, uint32_t frames) { Add(samples, frames); }
};

using InfoTopics = std::vector<std::unique_ptr<InfoTopic>>;

// The topics of an input of this format, in the order their blocks print
// (input: its name, which a block may quote; header: how it stated the
// format).
InfoTopics MakeInfoTopics(const WavFormat& fmt, const std::string& input,
                          const WaveHeaderDetails& header = {});

// Reads the data once, feeding the level figures and the topics, then prints
// the level lines and each topic's block. 0 when the file cannot be opened.
int InfoReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length, InfoTopics topics);

// The same with the topics of the format.
int InfoReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length);

}  // namespace sondrix
