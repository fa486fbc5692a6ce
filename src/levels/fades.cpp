/*
 * Scales the samples at the start and end of a WAV file's data by a straight ramp. ApplyFades
 * checks the two lengths, opens the working file and runs FadePass for each fade asked for,
 * between BeginInPlacePass and EndInPlacePass, which is told whether the passes succeeded.
 * FadePass reads a chunk, scales it, steps back and writes it over itself.
 */
#include "levels/fades.h"

#include <algorithm>
#include <vector>

#include "levels/frame_access.h"
#include "platform/file.h"
#include "platform/message.h"
#include "platform/system_error.h"
#include "wav/unfinished_output.h"

namespace sondrix {
namespace {

enum class Fade { kIn, kOut };

// One pass over length bytes from first: every frame's gain comes from its
// byte offset p in the pass. False when the rewrite fails.
bool FadePass(FileHandle file, const WavFormat& fmt, std::vector<uint8_t>& buffer,
              uint32_t buffer_size, uint64_t first, uint64_t length, Fade kind) {
  const uint32_t align = fmt.nBlockAlign;
  const double step = 1.0 / static_cast<double>(length);
  // Whole frames per chunk, so every frame keeps its own offset.
  uint32_t chunk_max = buffer_size - buffer_size % align;
  // A buffer size below one frame still takes a whole frame, using the 1024 spare bytes ApplyFades
  // allocates.
  if (chunk_max == 0) chunk_max = align;
  if (SeekFile(file, static_cast<int64_t>(first), SeekFrom::kStart) < 0) return false;
  uint64_t done = 0;
  while (done < length) {
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length - done, chunk_max));
    int64_t got = ReadFull(file, buffer.data(), want);
    if (got < 0) return false;
    if (got == 0) break;  // end of file inside the pass
    const uint32_t n = static_cast<uint32_t>(got);
    // Bytes of an incomplete last frame are written back unscaled.
    for (uint32_t j = 0; j + align <= n; j += align) {
      const uint64_t p = done + j;
      // With 400 bytes of 4-byte frames, fade-in gains run from 0 to 396 / 400 = 0.99 and fade-out
      // gains from 1 to 4 / 400 = 0.01.
      const double gain = static_cast<double>(kind == Fade::kIn ? p : length - p) * step;
      double a, b;
      ReadFrame(buffer.data() + j, fmt, a, b);
      WriteFrame(buffer.data() + j, a * gain, b * gain, fmt);
    }
    // Goes back by the bytes really read, so the write covers the same chunk and leaves the
    // position at the next one.
    if (SeekFile(file, -static_cast<int64_t>(n), SeekFrom::kCurrent) < 0) return false;
    if (!WriteAll(file, buffer.data(), n)) return false;
    done += n;
  }
  return true;
}

}  // namespace

int ApplyFades(const std::string& name, uint32_t buffer_size, const WavFormat& fmt,
               uint32_t data_start, uint64_t data_length, uint64_t fade_in_bytes,
               uint64_t fade_out_bytes) {
  const uint32_t rate = fmt.nAvgBytesPerSec ? fmt.nAvgBytesPerSec : 1;
  Message("フェードイン %d 秒、フェードアウト %d 秒\n", static_cast<int>(fade_in_bytes / rate),
          static_cast<int>(fade_out_bytes / rate));
  uint64_t fin = fade_in_bytes, fout = fade_out_bytes;
  if (fin > 0) {
    // A fade longer than the data is dropped, not shortened, and the other one can still run.
    if (fin > data_length) {
      Message("フェードインの時間を短くして下さい\n");
      fin = 0;
    } else {
      Message("フェードイン処理を開始します\n");
    }
  }
  if (fout > 0) {
    if (fout > data_length) {
      Warning("フェードアウトの時間を短くして下さい\n");
      fout = 0;
    } else {
      Message("フェードアウト処理を開始します\n");
    }
  }
  if (fin == 0 && fout == 0) return 1;
  if (fmt.nBlockAlign == 0) return 1;  // no frames to fade

  FileHandle file = OpenFile(WorkingName(name), OpenMode::kReadWrite);
  if (file == kNoFile) {
    const std::string reason = NameWithSystemReason(name);
    Error("ファイルをオープン出来ません\n");
    Error("%s\n", reason.c_str());
    return 0;
  }
  std::vector<uint8_t> buffer(static_cast<size_t>(buffer_size) + 1024);
  BeginInPlacePass(name);
  bool ok = true;
  if (fin > 0) ok = FadePass(file, fmt, buffer, buffer_size, data_start, fin, Fade::kIn);
  // Not run after a failed fade-in. Where the two ranges overlap, the samples read here are
  // already scaled by the fade-in, so both gains multiply.
  if (ok && fout > 0)
    ok = FadePass(file, fmt, buffer, buffer_size, uint64_t{data_start} + data_length - fout, fout, Fade::kOut);
  CloseFile(file);
  if (!ok) Error("ファイル %s のフェード処理に失敗しました\n", name.c_str());
  EndInPlacePass(ok);
  if (!ok) return 0;
  return 1;
}

}  // namespace sondrix
