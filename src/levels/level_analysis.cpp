#include "levels/level_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <vector>

#include "filters/simd_clones.h"
#include "levels/frame_access.h"
#include "levels/number_text.h"
#include "wav/packed24.h"
#include "platform/message.h"

namespace sondrix {
namespace {

void SearchProgress(uint64_t done, uint64_t length) {
  Message("\rサーチ済みサイズ = %llu (%d %%)", static_cast<unsigned long long>(done),
          static_cast<int>(static_cast<double>(done) / static_cast<double>(length) * 100.0));
}

// The larger channel magnitude of one frame.
double FramePeak(double a, double b) {
  const double m = std::fabs(a), n = std::fabs(b);
  return m > n ? m : n;
}

// The largest sample magnitude of packed integer frames, as an integer:
// the engines' scale is a power of two, so it gives the same peak as the
// doubles, and the integer loop goes a vector at a time.
SONDRIX_AVX2_CLONES
int64_t PackedIntegerPeak(const uint8_t* chunk, uint32_t values, uint32_t bits) {
  int64_t top = 0;
  if (bits == 24) {
    // Four samples from each 16-byte load.
    Int32x4 lanes = {};
    uint32_t i = 0;
    for (; 3 * i + 16 <= 3 * values; i += 4) {
      Int32x4 v = Load24x4(chunk + 3 * i);
      v = v < 0 ? -v : v;
      lanes = v > lanes ? v : lanes;
    }
    int32_t t = 0;
    for (int l = 0; l < 4; ++l) t = lanes[l] > t ? lanes[l] : t;
    for (; i < values; ++i) {
      const int32_t v = static_cast<int32_t>(ReadAs<SampleKind::kS24>(chunk + 3 * i));
      const int32_t a = v < 0 ? -v : v;
      t = a > t ? a : t;
    }
    top = t;
  } else {
    for (uint32_t i = 0; i < values; ++i) {
      const int64_t v = ReadAs<SampleKind::kS32>(chunk + 4 * i);
      const int64_t a = v < 0 ? -v : v;
      top = a > top ? a : top;
    }
  }
  return top;
}

// The larger of peak and the frame magnitudes of a chunk; in a local,
// which the reads of the chunk cannot alias.
double ChunkPeak(const uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, double peak) {
  const uint32_t align = fmt.nBlockAlign;
  if (!IsFloat(fmt) && (fmt.wBitsPerSample == 24 || fmt.wBitsPerSample == 32) &&
      (fmt.nChannels == 1 || fmt.nChannels == 2) && align == fmt.nChannels * SampleBytes(fmt)) {
    const uint32_t values = bytes / align * fmt.nChannels;
    const double m = static_cast<double>(PackedIntegerPeak(chunk, values, fmt.wBitsPerSample)) *
                     EngineScale(fmt);
    return m > peak ? m : peak;
  }
  ForEachFrame(chunk, bytes, fmt, [&](double a, double b) {
    const double m = FramePeak(a, b);
    if (m > peak) peak = m;
  });
  return peak;
}

// Float keeps a peak beyond full scale: it is there in the file.
double LimitPeak(double peak, const WavFormat& fmt) {
  const double full = FullScale(fmt);
  return peak >= full && !IsFloat(fmt) ? full : peak;
}

}  // namespace

void WalkData(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
              uint8_t* buffer, uint32_t buffer_size, bool show_progress,
              const std::function<void(const uint8_t*, uint32_t)>& visit) {
  SeekFile(file, static_cast<int64_t>(start), SeekFrom::kStart);
  uint32_t align = fmt.nBlockAlign ? fmt.nBlockAlign : 1;
  // Whole frames per read, so a frame never straddles two chunks.
  uint32_t chunk_max = buffer_size - buffer_size % align;
  if (chunk_max == 0) chunk_max = align;
  uint64_t done = 0;
  while (done < length) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length - done, chunk_max));
    int64_t got = ReadFull(file, buffer, want);
    if (got <= 0) break;
    visit(buffer, static_cast<uint32_t>(got));
    done += static_cast<uint64_t>(got);
    if (show_progress) SearchProgress(done, length);
  }
}

double FormatLevelDb(double level, const WavFormat& fmt) {
  // 8-bit levels are at their own scale: 128 is full scale as 32768 is.
  return LevelDb(IsClassicPcm(fmt) && fmt.wBitsPerSample == 8 ? level * 256.0 : level);
}

void PrintPeakValue(double peak, const WavFormat& fmt, bool percent) {
  const std::string db = FixedText(FormatLevelDb(peak, fmt), 5, 3);
  if (IsClassicPcm(fmt)) {
    if (percent) {
      Message("ピーク値: %d  (%5.2f %% , %s dB)\n", static_cast<int>(peak),
              peak * 100.0 / FullScale(fmt), db.c_str());
    } else {
      Message("\nピーク値: %d  (%s dB)\n", static_cast<int>(peak), db.c_str());
    }
    return;
  }
  // The wider formats in their own units: the integer, or the float value.
  char value[64];
  std::snprintf(value, sizeof value, IsFloat(fmt) ? "%.6f" : "%.0f", peak / EngineScale(fmt));
  if (percent) {
    Message("ピーク値: %s  (%5.2f %% , %s dB)\n", value, peak * 100.0 / FullScale(fmt), db.c_str());
  } else {
    Message("\nピーク値: %s  (%s dB)\n", value, db.c_str());
  }
}

double PeakSearch(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress) {
  double peak = 0;
  WalkData(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) { peak = ChunkPeak(chunk, bytes, fmt, peak); });
  return LimitPeak(peak, fmt);
}

double LevelSearch(FileHandle file, const WavFormat& fmt, uint64_t start, uint64_t length,
                   uint8_t* buffer, uint32_t buffer_size, bool rms, bool show_progress) {
  const uint32_t align = fmt.nBlockAlign;
  LevelSums sums(align ? length / align : 0, rms);
  WalkData(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) {
              LevelSums local = sums;  // see ChunkPeak
              ForEachFrame(chunk, bytes, fmt, [&](double a, double b) { local.Add(a, b); });
              local.EndChunk();
              sums = local;
            });
  return sums.Result();
}

LevelFigures::LevelFigures(const WavFormat& fmt, uint64_t data_length, bool peak_only)
    : fmt_(fmt),
      frames_(fmt.nBlockAlign ? data_length / fmt.nBlockAlign : 0),
      peak_only_(peak_only),
      avg_(frames_, false),
      rms_(frames_, true) {}

void LevelFigures::AddChunk(const uint8_t* chunk, uint32_t bytes) {
  if (peak_only_) {
    peak_ = ChunkPeak(chunk, bytes, fmt_, peak_);
    return;
  }
  // In locals, which the reads of the chunk cannot alias.
  double peak = peak_;
  LevelSums avg = avg_, rms = rms_;
  uint64_t seen = seen_;
  ForEachFrame(chunk, bytes, fmt_, [&](double a, double b) {
    const double m = FramePeak(a, b);
    if (m > peak) peak = m;
    avg.Add(a, b);
    rms.Add(a, b);
    ++seen;
  });
  // The sums fold at the ends of the same chunks as the searches', so the
  // figures are theirs to the last bit.
  avg.EndChunk();
  rms.EndChunk();
  peak_ = peak;
  avg_ = avg;
  rms_ = rms;
  seen_ = seen;
}

void LevelFigures::Print(bool stream) {
  // A stream's header may announce a size it never delivers (a writer that
  // could not know it): its levels are those of the frames that came. A
  // file's range is divided by its planned frames, as the searches do.
  const double share =
      stream && seen_ > 0 && seen_ < frames_ ? static_cast<double>(seen_) / static_cast<double>(frames_) : 1.0;
  // The size and time above are the header's; what came is what counts.
  if (stream && seen_ < frames_) {
    const unsigned long long bytes = static_cast<unsigned long long>(seen_) * fmt_.nBlockAlign;
    const double rate = fmt_.nAvgBytesPerSec ? fmt_.nAvgBytesPerSec : 1.0;
    Message("ストリームの実際の長さ -> %llu byte (%.2lf Mbyte, %.2lf 秒)\n", bytes, bytes / 1048576.0,
            bytes / rate);
  }
  Message("ピーク値取得中…");
  PrintPeakValue(LimitPeak(peak_, fmt_), fmt_, true);
  Message("平均音量取得中…");
  Message("平均音量: %s dB\n", FixedText(FormatLevelDb(avg_.Result(share), fmt_), 5, 3).c_str());
  Message("RMS 取得中…");
  Message("RMS: %s dB\n", FixedText(FormatLevelDb(rms_.Result(share), fmt_), 5, 3).c_str());
}

double LevelFigures::Peak() const { return LimitPeak(peak_, fmt_); }

DataRead ReadDataOnce(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                      uint32_t data_start, uint64_t data_length,
                      const std::function<void(const uint8_t*, uint32_t)>& visit) {
  const bool from_stdin = name == "stdin" || name == "-";
  FileHandle file = from_stdin ? StdinHandle() : OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) {
    Error("ファイルをオープン出来ません\n");
    return DataRead::kNotOpened;
  }
  // A piped standard input can be read only once, and it is read from where
  // the header reader left it.
  const bool stream = from_stdin && SeekFile(file, 0, SeekFrom::kCurrent) < 0;
  std::vector<uint8_t> buffer(static_cast<size_t>(buffer_size) + 1024);
  WalkData(file, fmt, data_start, data_length, buffer.data(), buffer_size, false, visit);
  if (!from_stdin) CloseFile(file);
  return stream ? DataRead::kStream : DataRead::kFile;
}

int LevelReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                uint32_t data_start, uint64_t data_length) {
  LevelFigures levels(fmt, data_length);
  const DataRead read =
      ReadDataOnce(name, buffer_size, fmt, data_start, data_length,
                   [&](const uint8_t* chunk, uint32_t bytes) { levels.AddChunk(chunk, bytes); });
  if (read == DataRead::kNotOpened) return 0;
  levels.Print(read == DataRead::kStream);
  return 1;
}

}  // namespace sondrix
