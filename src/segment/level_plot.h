// The -levelplot picture: the peak level of the output over time, the sound
// and silence levels, and where each piece begins, as one self-contained SVG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "segment/piece_log.h"
#include "wav/wav_format.h"

namespace sondrix {

// The peak of every short window of the output as it is put out.
class LevelTrace {
 public:
  // Starts collecting for PCM of the format; until then Add keeps nothing.
  void Start(const WavFormat& format);
  bool On() const { return window_ > 0; }
  void Add(const uint8_t* pcm, uint32_t frames);
  // Peak magnitudes on the format's scale, one per window of WindowFrames().
  std::vector<double> Peaks() const;
  uint32_t WindowFrames() const { return window_; }

 private:
  WavFormat format_;
  uint32_t window_ = 0;
  uint32_t in_window_ = 0;
  int current_ = 0;
  std::vector<int> peaks_;
};

struct PlotLevels {
  double sound_dbfs = 0.0;
  double silence_dbfs = 0.0;
  bool silence_mode = false;  // the levels are drawn only when a silence mode uses them
};

// The SVG text of the trace with the pieces marked.
std::string LevelPlotSvg(const LevelTrace& trace, const WavFormat& format,
                         const std::vector<PieceRecord>& pieces, const PlotLevels& levels);

// Writes the picture to name; false when it cannot (the caller tells).
[[nodiscard]] bool WriteLevelPlot(const std::string& name, const LevelTrace& trace, const WavFormat& format,
                    const std::vector<PieceRecord>& pieces, const PlotLevels& levels);

}  // namespace sondrix
