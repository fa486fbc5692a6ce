#include "levels/level_analysis.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "levels/frame_access.h"
#include "levels/number_text.h"
#include "platform/message.h"

namespace sondrix {
namespace {

// Running sums are folded into the means once they pass this (44100 x 32768),
// so a long file does not pile everything into one huge double.
constexpr double kFoldLimit = 1445068800.0;

void SearchProgress(uint32_t done, uint32_t length) {
  Message("\rサーチ済みサイズ = %u (%d %%)", done,
          static_cast<int>(static_cast<double>(done) / length * 100.0));
}

// Walks the range chunk by chunk; visit(chunk, bytes) sees whole frames.
template <typename Visit>
void WalkRange(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress, Visit visit) {
  SeekFile(file, start, SeekFrom::kStart);
  uint32_t align = fmt.nBlockAlign ? fmt.nBlockAlign : 1;
  // Whole frames per read, so a frame never straddles two chunks.
  uint32_t chunk_max = buffer_size - buffer_size % align;
  if (chunk_max == 0) chunk_max = align;
  uint32_t done = 0;
  while (done < length) {
    uint32_t want = length - done < chunk_max ? length - done : chunk_max;
    int64_t got = ReadFull(file, buffer, want);
    if (got <= 0) break;
    visit(buffer, static_cast<uint32_t>(got));
    done += static_cast<uint32_t>(got);
    if (show_progress) SearchProgress(done, length);
  }
}

// Calls visit(first, second) for every whole frame of a chunk.
template <typename Visit>
void ForEachFrame(const uint8_t* chunk, uint32_t bytes, const WavFormat& fmt, Visit visit) {
  const uint32_t align = fmt.nBlockAlign;
  for (uint32_t j = 0; j + align <= bytes; j += align) {
    int a, b;
    ReadFrame(chunk + j, fmt, a, b);
    visit(a, b);
  }
}

// The larger channel magnitude of one frame.
int FramePeak(int a, int b) {
  const int m = std::abs(a), n = std::abs(b);
  return m > n ? m : n;
}

int LimitPeak(int peak, const WavFormat& fmt) {
  const int full = FullScale(fmt);
  return peak >= full ? full : peak;
}

// The two channels' running sums of one range (absolute values or squares),
// folded into the means whenever they grow past the limit. Every partial sum
// is divided by the frame count of the whole range, so the mean stays exact.
class LevelSums {
 public:
  LevelSums(uint32_t frames, bool rms) : inv_n_(frames ? 1.0 / frames : 0.0), rms_(rms) {}

  void Add(int a, int b) {
    if (rms_) {
      s1_ += static_cast<int32_t>(a * a);
      s2_ += static_cast<int32_t>(b * b);
    } else {
      s1_ += std::abs(a);
      s2_ += std::abs(b);
    }
  }

  void EndChunk() {
    if (s1_ > kFoldLimit || s2_ > kFoldLimit) Fold();
  }

  // The larger channel's level; 0 for a range without a whole frame. share
  // is the part of the range's frames that was really there, when a stream
  // ended before the size its header announced.
  double Result(double share = 1.0) {
    if (inv_n_ == 0.0) return 0.0;
    Fold();
    double a1 = a1_ / share, a2 = a2_ / share;
    if (rms_) {
      a1 = std::sqrt(a1);
      a2 = std::sqrt(a2);
    }
    return a1 > a2 ? a1 : a2;
  }

 private:
  void Fold() {
    a1_ += s1_ * inv_n_;
    a2_ += s2_ * inv_n_;
    s1_ = s2_ = 0.0;
  }

  double inv_n_;
  bool rms_;
  double s1_ = 0.0, s2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
};

void PrintPeak(int peak, const WavFormat& fmt) {
  Message("ピーク値: %d  (%5.2f %% , %s dB)\n", peak, peak * 100.0 / FullScale(fmt),
          FixedText(LevelDb(peak), 5, 3).c_str());
}

}  // namespace

int PeakSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress) {
  int peak = 0;
  WalkRange(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) {
              ForEachFrame(chunk, bytes, fmt, [&](int a, int b) {
                const int m = FramePeak(a, b);
                if (m > peak) peak = m;
              });
            });
  return LimitPeak(peak, fmt);
}

double LevelSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
                   uint8_t* buffer, uint32_t buffer_size, bool rms, bool show_progress) {
  const uint32_t align = fmt.nBlockAlign;
  LevelSums sums(align ? length / align : 0, rms);
  WalkRange(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) {
              ForEachFrame(chunk, bytes, fmt, [&](int a, int b) {
                sums.Add(a, b);
              });
              sums.EndChunk();
            });
  return sums.Result();
}

namespace {

// A piped standard input can be read only once: the three levels are then
// taken together in one pass, not from a stream the first pass has used up.
void LevelsInOnePass(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
                     uint8_t* buffer, uint32_t buffer_size) {
  const uint32_t align = fmt.nBlockAlign;
  const uint32_t frames = align ? length / align : 0;
  LevelSums avg(frames, false), rms(frames, true);
  int peak = 0;
  uint32_t seen = 0;
  Message("ピーク値取得中…");
  WalkRange(file, fmt, start, length, buffer, buffer_size, false,
            [&](const uint8_t* chunk, uint32_t bytes) {
              ForEachFrame(chunk, bytes, fmt, [&](int a, int b) {
                const int m = FramePeak(a, b);
                if (m > peak) peak = m;
                avg.Add(a, b);
                rms.Add(a, b);
                ++seen;
              });
              avg.EndChunk();
              rms.EndChunk();
            });
  // A stream's header may announce a size it never delivers (a writer that
  // could not know it): its levels are those of the frames that came.
  const double share = seen > 0 && seen < frames ? static_cast<double>(seen) / frames : 1.0;
  PrintPeak(LimitPeak(peak, fmt), fmt);
  Message("平均音量取得中…");
  Message("平均音量: %s dB\n", FixedText(LevelDb(avg.Result(share)), 5, 3).c_str());
  Message("RMS 取得中…");
  Message("RMS: %s dB\n", FixedText(LevelDb(rms.Result(share)), 5, 3).c_str());
}

}  // namespace

int LevelReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                uint32_t data_start, uint32_t data_length) {
  const bool from_stdin = name == "stdin" || name == "-";
  FileHandle file = from_stdin ? StdinHandle() : OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) {
    Message("ファイルをオープン出来ません\n");
    return 0;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(buffer_size) + 1024);
  if (from_stdin && SeekFile(file, 0, SeekFrom::kCurrent) < 0) {
    LevelsInOnePass(file, fmt, data_start, data_length, buffer.data(), buffer_size);
    return 1;
  }
  Message("ピーク値取得中…");
  int peak = PeakSearch(file, fmt, data_start, data_length, buffer.data(), buffer_size, false);
  PrintPeak(peak, fmt);
  Message("平均音量取得中…");
  double avg = LevelSearch(file, fmt, data_start, data_length, buffer.data(), buffer_size, false, false);
  Message("平均音量: %s dB\n", FixedText(LevelDb(avg), 5, 3).c_str());
  Message("RMS 取得中…");
  double rms = LevelSearch(file, fmt, data_start, data_length, buffer.data(), buffer_size, true, false);
  Message("RMS: %s dB\n", FixedText(LevelDb(rms), 5, 3).c_str());
  if (!from_stdin) CloseFile(file);
  return 1;
}

}  // namespace sondrix
