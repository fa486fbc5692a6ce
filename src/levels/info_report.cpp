/*
 * Reads the data once, gives every chunk to the level figures and the topics, and prints only
 * after the read has ended. Each chunk is turned into doubles once, in a buffer that all parts
 * share and must only read. A chunk's jobs have to be finished before the next chunk, which
 * overwrites that buffer.
 */
#include "levels/info_report.h"

#include <algorithm>
#include <utility>

#include "engine/slice_pool.h"
#include "levels/frame_access.h"
#include "levels/info_silence.h"
#include "levels/level_analysis.h"
#include "levels/info_format.h"
#include "levels/loudness_report.h"

namespace sondrix {

InfoTopics MakeInfoTopics(const WavFormat& fmt, const std::string& input,
                          const WaveHeaderDetails& header) {
  InfoTopics topics;
  topics.push_back(MakeLoudnessTopic(fmt));
  topics.push_back(MakeSilenceTopic(fmt, input));
  topics.push_back(MakeFormatTopic(fmt, header));
  topics.push_back(MakeChannelLevelsTopic(fmt));
  topics.push_back(MakeMetadataTopic(header.meta, fmt.nSamplesPerSec));
  return topics;
}

int InfoReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length, InfoTopics topics) {
  LevelFigures levels(fmt, data_length);
  const uint32_t align = fmt.nBlockAlign ? fmt.nBlockAlign : 1;
  // The extra frame covers a buffer smaller than one frame, for which WalkData still reads a whole
  // one. With 65536 bytes, an align of 4 and two channels this is 16385 * 2 values.
  std::vector<double> unit(topics.empty() ? 0 : (buffer_size / align + 1) * fmt.nChannels);
  // The level figures and each part of each topic keep their own state and
  // see the chunks in order, so they take each chunk side by side on a few
  // threads with the same results as one after the other.
  std::vector<std::pair<InfoTopic*, uint32_t>> parts;
  // A topic with no parts gets no entry here and sees no samples, yet its block is still printed
  // below.
  for (auto& topic : topics) {
    for (uint32_t p = 0; p < topic->Parts(); ++p) parts.emplace_back(topic.get(), p);
  }
  SlicePool pool(std::min<uint32_t>(SlicePool::MachineHelpers(), static_cast<uint32_t>(parts.size())));
  const DataRead read = ReadDataOnce(name, buffer_size, fmt, data_start, data_length,
                                     [&](const uint8_t* chunk, uint32_t bytes) {
                                       if (parts.empty()) {
                                         levels.AddChunk(chunk, bytes);
                                         return;
                                       }
                                       const uint32_t frames = FramesToUnit(chunk, bytes, fmt, unit.data());
                                       // Job 0 is the level figures, which take the raw bytes; job
                                       // i is parts[i - 1], so three parts make four jobs.
                                       pool.Run(static_cast<uint32_t>(parts.size()) + 1, [&](uint32_t i) {
                                         if (i == 0) {
                                           levels.AddChunk(chunk, bytes);
                                         } else {
                                           parts[i - 1].first->AddPart(parts[i - 1].second, unit.data(), frames);
                                         }
                                       });
                                     });
  // ReadDataOnce has already reported the error, so no block is printed.
  if (read == DataRead::kNotOpened) return 0;
  levels.Print(read == DataRead::kStream);
  for (auto& topic : topics) topic->PrintBlock();
  return 1;
}

// The header details stay at their defaults here; a caller that has them passes its own topics to
// the overload above.
int InfoReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length) {
  return InfoReport(name, buffer_size, fmt, data_start, data_length, MakeInfoTopics(fmt, name));
}

}  // namespace sondrix
