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

}  // namespace

int PeakSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
               uint8_t* buffer, uint32_t buffer_size, bool show_progress) {
  int peak = 0;
  const uint32_t align = fmt.nBlockAlign;
  WalkRange(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) {
              for (uint32_t j = 0; j + align <= bytes; j += align) {
                int a, b;
                ReadFrame(chunk + j, fmt, a, b);
                int m = std::abs(a) > std::abs(b) ? std::abs(a) : std::abs(b);
                if (m > peak) peak = m;
              }
            });
  const int full = FullScale(fmt);
  return peak >= full ? full : peak;
}

double LevelSearch(FileHandle file, const WavFormat& fmt, uint32_t start, uint32_t length,
                   uint8_t* buffer, uint32_t buffer_size, bool rms, bool show_progress) {
  const uint32_t align = fmt.nBlockAlign;
  const uint32_t frames = align ? length / align : 0;
  if (frames == 0) return 0.0;
  const double inv_n = 1.0 / frames;
  double s1 = 0.0, s2 = 0.0, a1 = 0.0, a2 = 0.0;
  WalkRange(file, fmt, start, length, buffer, buffer_size, show_progress,
            [&](const uint8_t* chunk, uint32_t bytes) {
              for (uint32_t j = 0; j + align <= bytes; j += align) {
                int a, b;
                ReadFrame(chunk + j, fmt, a, b);
                if (rms) {
                  s1 += static_cast<int32_t>(a * a);
                  s2 += static_cast<int32_t>(b * b);
                } else {
                  s1 += std::abs(a);
                  s2 += std::abs(b);
                }
              }
              if (s1 > kFoldLimit || s2 > kFoldLimit) {
                a1 += s1 * inv_n;
                a2 += s2 * inv_n;
                s1 = s2 = 0.0;
              }
            });
  a1 += s1 * inv_n;
  a2 += s2 * inv_n;
  if (rms) {
    a1 = std::sqrt(a1);
    a2 = std::sqrt(a2);
  }
  return a1 > a2 ? a1 : a2;
}

int LevelReport(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
                uint32_t data_start, uint32_t data_length) {
  const bool from_stdin = name == "stdin" || name == "-";
  FileHandle file = from_stdin ? StdinHandle() : OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) {
    Message("ファイルをオープン出来ません\n");
    return 0;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(buffer_size) + 1024);
  Message("ピーク値取得中…");
  int peak = PeakSearch(file, fmt, data_start, data_length, buffer.data(), buffer_size, false);
  Message("ピーク値: %d  (%5.2f %% , %s dB)\n", peak, peak * 100.0 / FullScale(fmt),
          FixedText(LevelDb(peak), 5, 3).c_str());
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
