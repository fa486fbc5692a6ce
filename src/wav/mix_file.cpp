#include "wav/mix_file.h"

#include "wav/input_source.h"
#include "wav/sample_codec.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

// The run works at the 8-bit scale on 8-bit data and at the 16-bit scale on
// all others (see EngineScale).
double ScaleOfRun(const WavFormat& f) { return f.wBitsPerSample == 8 && !IsFloat(f) ? 256.0 : 1.0; }

}  // namespace

MixFileRefusal MixFile::Open(const std::string& name, const WavFormat& format, uint32_t block_size) {
  Close();
  MixFileRefusal refusal;
  WavFormat file_format;
  uint64_t data_size = 0;
  uint32_t header_size = 0;
  if (!ReadWaveHeader(name, file_format, &data_size, &header_size, &refusal.header_error)) {
    refusal.kind = MixFileRefusal::Kind::kHeader;
    return refusal;
  }
  if (file_format.nChannels != format.nChannels) {
    refusal.kind = MixFileRefusal::Kind::kChannels;
    return refusal;
  }
  if (file_format.nSamplesPerSec != format.nSamplesPerSec) {
    refusal.kind = MixFileRefusal::Kind::kRate;
    refusal.file_rate = file_format.nSamplesPerSec;
    return refusal;
  }
  FileHandle f = OpenFile(name, OpenMode::kRead);
  if (f == kNoFile) {
    refusal.kind = MixFileRefusal::Kind::kOpen;
    return refusal;
  }
  format_ = file_format;
  file_ = f;
  start_ = header_size;
  end_ = static_cast<int64_t>(header_size) + data_size;
  file_at_ = SeekFile(f, header_size, SeekFrom::kStart) >= 0 ? header_size : 0;
  buffer_.assign(static_cast<size_t>(block_size) + 1024, 0);
  return refusal;
}

bool MixFile::Block(int64_t* at, double* channel0, double* channel1, uint32_t first,
                    uint32_t frames, double level1, double level2, const WavFormat& format,
                    std::string& error) {
  const WavFormat& file = format_;
  if (file_ == kNoFile || file.nBlockAlign == 0) return true;
  // A place the handle is not at is sought; where that fails, the file is
  // read on from where it stands.
  if (*at != file_at_) {
    if (*at >= 0 && SeekFile(file_, *at, SeekFrom::kStart) >= 0) {
      file_at_ = *at;
    } else {
      *at = file_at_;
    }
  }
  uint64_t want = static_cast<uint64_t>(file.nBlockAlign) * frames;
  if (want > buffer_.size()) want = buffer_.size() / file.nBlockAlign * file.nBlockAlign;
  const uint64_t data_left = *at < end_ ? static_cast<uint64_t>(end_ - *at) : 0;
  if (want > data_left) want = data_left;
  uint32_t got = 0;
  if (!ReadBlockQuietly(file_, buffer_.data(), static_cast<uint32_t>(want), got, error)) {
    file_at_ = -1;
    return false;
  }
  file_at_ += got;
  *at += got;
  uint32_t arrived = got / file.nBlockAlign;
  double* channels[2] = {channel0, channel1};
  int count = format.nChannels < 2 ? format.nChannels : 2;
  const unsigned char* bytes = buffer_.data();
  // Powers of two: a file of the run's own format mixes in its exact values.
  const double scale = EngineScale(file) * ScaleOfRun(file) / ScaleOfRun(format);
  for (int c = 0; c < count; ++c) {
    double* x = channels[c] + first;
    const unsigned char* s = bytes + SampleBytes(file) * c;
    for (uint32_t j = 0; j < arrived; ++j) {
      const double mix = ReadNative(s + static_cast<size_t>(j) * file.nBlockAlign, file) * scale;
      x[j] = x[j] * level1 + mix * level2;
    }
  }
  return true;
}

void MixFile::Close() {
  if (file_ != kNoFile) CloseFile(file_);
  file_ = kNoFile;
  file_at_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

}  // namespace sondrix
