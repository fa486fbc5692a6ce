/*
 * Decodes a second WAV file to doubles at the run's scale and blends them into the channel
 * buffers. Block calls Decode until its frames are filled or the data ends; Decode reads raw bytes
 * into buffer_, and the converted values land in decoded_. The caller's position counts frames
 * while file_at_ tracks the handle in bytes, so consecutive reads need no seek. Open has to
 * succeed before there is anything to mix.
 */
#include "wav/mix_file.h"

#include <algorithm>

#include "wav/input_source.h"
#include "wav/sample_codec.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

// The run works at the 8-bit scale on 8-bit data and at the 16-bit scale on
// all others (see EngineScale).
double ScaleOfRun(const WavFormat& f) { return f.wBitsPerSample == 8 && !IsFloat(f) ? 256.0 : 1.0; }

}  // namespace

// Members are set only after the last check, so a refusal leaves the object closed, the earlier
// file included.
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
  FileHandle f = OpenFile(name, OpenMode::kRead);
  if (f == kNoFile) {
    refusal.kind = MixFileRefusal::Kind::kOpen;
    return refusal;
  }
  format_ = file_format;
  file_ = f;
  start_ = header_size;
  end_ = static_cast<int64_t>(header_size) + data_size;
  // After a failed seek the handle is taken to stand at byte 0, which makes the first Decode seek
  // again.
  file_at_ = SeekFile(f, header_size, SeekFrom::kStart) >= 0 ? header_size : 0;
  buffer_.assign(static_cast<size_t>(block_size) + 1024, 0);
  // BlockFrames() depends on format_ and buffer_, so both must be set first: a block_size of 4096
  // gives 5120 bytes, or 853 frames of 6 bytes.
  for (auto& d : decoded_) d.assign(BlockFrames(), 0.0);
  return refusal;
}

uint64_t MixFile::Frames() const {
  if (file_ == kNoFile || format_.nBlockAlign == 0) return 0;
  return static_cast<uint64_t>(end_ - start_) / format_.nBlockAlign;
}

uint32_t MixFile::BlockFrames() const {
  return format_.nBlockAlign ? static_cast<uint32_t>(buffer_.size() / format_.nBlockAlign) : 0;
}

int64_t MixFile::Decode(int64_t* at, double* out0, double* out1, uint32_t frames,
                        const WavFormat& format, std::string& error) {
  const WavFormat& file = format_;
  if (file_ == kNoFile || file.nBlockAlign == 0) return 0;
  // A place the handle is not at is sought; where that fails, the file is
  // read on from where it stands.
  const int64_t wanted_at = start_ + *at * file.nBlockAlign;
  if (wanted_at != file_at_) {
    if (*at >= 0 && SeekFile(file_, wanted_at, SeekFrom::kStart) >= 0) {
      file_at_ = wanted_at;
    } else {
      *at = (file_at_ - start_) / file.nBlockAlign;
    }
  }
  uint64_t want = static_cast<uint64_t>(file.nBlockAlign) * std::min(frames, BlockFrames());
  const uint64_t data_left = file_at_ < end_ ? static_cast<uint64_t>(end_ - file_at_) : 0;
  // Stops at the last whole frame of the data: 10 bytes left with frames of 4 give 8. With none
  // left the read asks for 0 bytes and the result is 0, not an error.
  if (want > data_left) want = data_left / file.nBlockAlign * file.nBlockAlign;
  uint32_t got = 0;
  if (!ReadBlockQuietly(file_, buffer_.data(), static_cast<uint32_t>(want), got, error)) {
    // No valid frame lies at -1, so the next call has to seek before it reads.
    file_at_ = -1;
    return -1;
  }
  file_at_ += got;
  // A torn frame is not counted, though file_at_ includes its bytes. The two places then differ,
  // and the next call seeks back to the frame's start.
  const uint32_t arrived = got / file.nBlockAlign;
  *at += arrived;
  double* out[2] = {out0, out1};
  const int count = format.nChannels < 2 ? format.nChannels : 2;
  // Powers of two: a file of the run's own format gives its exact values.
  const double scale = EngineScale(file) * ScaleOfRun(file) / ScaleOfRun(format);
  for (int c = 0; c < count; ++c) {
    const unsigned char* s = buffer_.data() + SampleBytes(file) * c;
    for (uint32_t j = 0; j < arrived; ++j) {
      // Beyond EngineScale, an 8-bit file in a 16-bit run is multiplied by 256 and a 16-bit file
      // in an 8-bit run divided by it; between equal formats the factors cancel.
      out[c][j] = ReadNative(s + static_cast<size_t>(j) * file.nBlockAlign, file) * scale;
    }
  }
  return arrived;
}

bool MixFile::Block(int64_t* at, double* channel0, double* channel1, uint32_t first,
                    uint32_t frames, double level1, double level2, const WavFormat& format,
                    std::string& error) {
  double* channels[2] = {channel0, channel1};
  const int count = format.nChannels < 2 ? format.nChannels : 2;
  // A file wider than the run's samples takes more than one buffer a block.
  uint32_t done = 0;
  // For 2048 frames and a buffer of 853 the rounds take 853, 853 and 342.
  while (done < frames) {
    const int64_t arrived =
        Decode(at, decoded_[0].data(), decoded_[1].data(), frames - done, format, error);
    if (arrived < 0) return false;
    // The frames that remain do not get level1 either.
    if (arrived == 0) break;
    for (int c = 0; c < count; ++c) {
      double* x = channels[c] + first + done;
      const double* mix = decoded_[c].data();
      for (int64_t j = 0; j < arrived; ++j) x[j] = x[j] * level1 + mix[j] * level2;
    }
    done += static_cast<uint32_t>(arrived);
  }
  return true;
}

void MixFile::Close() {
  if (file_ != kNoFile) CloseFile(file_);
  // start_, end_ and format_ keep their old values; the accessors test file_ or the emptied buffer
  // instead.
  file_ = kNoFile;
  file_at_ = -1;
  buffer_.clear();
  buffer_.shrink_to_fit();
}

}  // namespace sondrix
