#include "wav/mix_file.h"

#include <cstring>
#include <vector>

#include "platform/file.h"
#include "platform/message.h"
#include "wav/input_source.h"
#include "wav/sample_codec.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

FileHandle g_mix_file = kNoFile;
std::vector<unsigned char> g_mix_buffer;
// Where the next frames are read from, and the byte after the file's sample
// data: a chunk that follows the data is no sound and is never mixed in.
int64_t g_mix_at = 0;
int64_t g_mix_end = 0;

// The sample format of the file, which may differ from the run's: its values
// are converted to the run's scale.
WavFormat g_mix_format;

// The run works at the 8-bit scale on 8-bit data and at the 16-bit scale on
// all others (see EngineScale).
double ScaleOfRun(const WavFormat& f) { return f.wBitsPerSample == 8 && !IsFloat(f) ? 256.0 : 1.0; }

}  // namespace

bool OpenMixFile(const std::string& name, const WavFormat& format, uint32_t block_size) {
  CloseMixFile();
  WavFormat file_format;
  uint32_t data_size = 0, header_size = 0;
  std::string error;
  if (!ReadWaveHeader(name, file_format, &data_size, &header_size, &error)) {
    ErrorText(error);
    return false;
  }
  if (file_format.nChannels != format.nChannels) {
    Error("フォーマットが異なります");
    return false;
  }
  if (file_format.nSamplesPerSec != format.nSamplesPerSec) {
    Error("ミキシングファイルのサンプリング周波数(%u Hz)が入力(%u Hz)と異なります\n",
            file_format.nSamplesPerSec, format.nSamplesPerSec);
    return false;
  }
  g_mix_format = file_format;
  FileHandle f = OpenFile(name, OpenMode::kRead);
  if (f == kNoFile) {
    Error("ファイル %s をオープン出来ません\n", name.c_str());
    return false;
  }
  SeekFile(f, header_size, SeekFrom::kStart);
  g_mix_file = f;
  g_mix_at = header_size;
  g_mix_end = static_cast<int64_t>(header_size) + data_size;
  g_mix_buffer.assign(static_cast<size_t>(block_size) + 1024, 0);
  return true;
}

int64_t MixFilePosition() {
  return g_mix_file == kNoFile ? -1 : g_mix_at;
}

void SetMixFilePosition(int64_t position) {
  if (g_mix_file == kNoFile || position < 0) return;
  if (SeekFile(g_mix_file, position, SeekFrom::kStart) >= 0) g_mix_at = position;
}

bool MixFileBlock(double* channel0, double* channel1, uint32_t first, uint32_t frames,
                  double level1, double level2, const WavFormat& format) {
  const WavFormat& file = g_mix_format;
  if (g_mix_file == kNoFile || file.nBlockAlign == 0) return true;
  uint64_t want = static_cast<uint64_t>(file.nBlockAlign) * frames;
  if (want > g_mix_buffer.size()) want = g_mix_buffer.size() / file.nBlockAlign * file.nBlockAlign;
  const uint64_t data_left = g_mix_at < g_mix_end ? static_cast<uint64_t>(g_mix_end - g_mix_at) : 0;
  if (want > data_left) want = data_left;
  uint32_t got = 0;
  if (!ReadBlock(g_mix_file, g_mix_buffer.data(), static_cast<uint32_t>(want), got)) return false;
  g_mix_at += got;
  uint32_t arrived = got / file.nBlockAlign;
  double* channels[2] = {channel0, channel1};
  int count = format.nChannels < 2 ? format.nChannels : 2;
  const unsigned char* bytes = g_mix_buffer.data();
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

void CloseMixFile() {
  if (g_mix_file != kNoFile) CloseFile(g_mix_file);
  g_mix_file = kNoFile;
  g_mix_buffer.clear();
  g_mix_buffer.shrink_to_fit();
}

}  // namespace sondrix
