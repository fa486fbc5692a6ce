// Level measurements over a byte range of a WAV file, and the level report
// of an information run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "levels/level_sums.h"

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

// The dB figure of a level at the engines' scale: relative to the format's
// full scale (for 8-bit data 128, as 32768 is for the others).
double FormatLevelDb(double level, const WavFormat& fmt);

// "ピーク値: ..." with the peak in the format's own units, its dB and, with
// percent, its share of full scale (without it, the normalising pass's line,
// after an empty one).
void PrintPeakValue(double peak, const WavFormat& fmt, bool percent);

// Reads [start, start + length) of the file chunk by chunk, whole frames of
// at most buffer_size bytes, and hands each chunk to visit; stops at the end
// of the input. With show_progress each chunk prints the searched size.
void WalkData(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
              uint8_t* buffer, uint32_t buffer_size, bool show_progress,
              const std::function<void(const uint8_t*, uint32_t)>& visit);

// Largest absolute frame value of both channels over [start, start+length),
// limited to full scale (a lone -32768 counts as 32767).
double PeakSearch(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress);

// The larger channel's average absolute value (rms false) or RMS value over
// the range. An empty range (no whole frame) gives 0.
double LevelSearch(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
                   uint8_t* buffer, uint32_t buffer_size, bool rms, bool show_progress);

// Peak, average and RMS of the data of an information run, taken chunk by
// chunk in one pass.
class LevelFigures {
 public:
  // peak_only: only Peak() is asked for, and the sums are not kept.
  LevelFigures(const WavFormat& fmt, uint64_t data_length, bool peak_only = false);
  // Whole frames of the data, in order.
  void AddChunk(const uint8_t* chunk, uint32_t bytes);
  // The three level lines; stream: the data came from a pipe, which may
  // have ended before its header's size.
  void Print(bool stream);
  // The figures alone (engines' scale), for a range read in full.
  double Peak() const;
  double Average() { return avg_.Result(); }
  double Rms() { return rms_.Result(); }

 private:
  WavFormat fmt_;
  uint64_t frames_;
  bool peak_only_;
  uint64_t seen_ = 0;
  double peak_ = 0;  // at the engines' scale
  LevelSums avg_, rms_;
};

enum class DataRead { kNotOpened, kFile, kStream };

// Opens the input of an information run ("stdin" and "-" are standard input)
// and hands visit its data range once, in chunks of whole frames of at most
// buffer_size bytes. Says so and returns kNotOpened when it cannot be opened;
// kStream when it was a pipe.
DataRead ReadDataOnce(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                      uint32_t data_start, uint64_t data_length,
                      const std::function<void(const uint8_t*, uint32_t)>& visit);

// Prints peak, average and RMS of the data; 0 when the file cannot be opened.
int LevelReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                uint32_t data_start, uint64_t data_length);

}  // namespace sondrix
