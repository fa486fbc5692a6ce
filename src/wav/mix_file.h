// The second file of -mixfile, mixed into every fill of the filter engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

// Why the mixing file was refused; the caller prints it (PrintMixFileRefusal).
struct MixFileRefusal {
  enum class Kind { kNone, kHeader, kChannels, kOpen };
  Kind kind = Kind::kNone;
  std::string header_error;  // kHeader: the header reader's text
  explicit operator bool() const { return kind != Kind::kNone; }
};

// The mixing file of a run. It keeps no place of its own: each block is read
// from the position the caller holds (a frame of the file's data), so a pass
// that must not move the run's place reads on a copy of it.
class MixFile {
 public:
  MixFile() = default;
  MixFile(const MixFile&) = delete;
  MixFile& operator=(const MixFile&) = delete;
  ~MixFile() { Close(); }

  // Opens the file, which must have the channels of the samples it is mixed
  // into (the caller passes their format: the output's channels and sample
  // format at the input's rate, since mixing happens before resampling);
  // another sample format is converted, another rate is the caller's to
  // convert (Rate). Allocates its block buffer of block_size + 1024 bytes.
  [[nodiscard]] MixFileRefusal Open(const std::string& name, const WavFormat& format,
                                    uint32_t block_size);

  // The first position to read from: frame 0 (-1 when none is open).
  int64_t Start() const { return file_ == kNoFile ? -1 : 0; }
  // The file's rate and its whole frames (0 when none is open).
  uint32_t Rate() const { return file_ == kNoFile ? 0 : format_.nSamplesPerSec; }
  uint64_t Frames() const;
  // The most frames one Decode gives.
  uint32_t BlockFrames() const;

  // Reads the frames from position *at on (at most BlockFrames()) into
  // out0/out1 at the scale of `format`, the run's, and moves *at past
  // them; returns how many there were (fewer past the end of the file's
  // data). -1, with the system's text in error, when the file cannot be
  // read.
  [[nodiscard]] int64_t Decode(int64_t* at, double* out0, double* out1, uint32_t frames,
                               const WavFormat& format, std::string& error);

  // Mixes the frames from position *at on into elements first .. first +
  // frames - 1 of the channel buffers: x = x * level1 + mix * level2, and
  // moves *at past them. Frames past the end of the file's data are left as
  // they are. False, with the system's text in error, when the file cannot
  // be read.
  [[nodiscard]] bool Block(int64_t* at, double* channel0, double* channel1, uint32_t first,
                           uint32_t frames, double level1, double level2, const WavFormat& format,
                           std::string& error);

  // Closes the file and releases the buffer (nothing happens when none is open).
  void Close();

 private:
  FileHandle file_ = kNoFile;
  std::vector<unsigned char> buffer_;
  std::vector<double> decoded_[2];
  // The sample format of the file, which may differ from the run's: its
  // values are converted to the run's scale.
  WavFormat format_;
  int64_t start_ = 0;
  // The byte after the file's sample data: a chunk that follows the data is
  // no sound and is never mixed in.
  int64_t end_ = 0;
  int64_t file_at_ = -1;  // where the handle stands (-1: unknown)
};

}  // namespace sondrix
