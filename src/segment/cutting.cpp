#include "segment/cutting.h"

#include <cmath>
#include <cstdint>

#include "platform/message.h"
#include "settings/run_settings.h"

namespace sondrix {
namespace {

// Far beyond any file that ends within 32 bits even at 4 bytes per frame
// (2^34), or any larger one (2^40 frames of the widest frame, 16 bytes, are
// 16 TiB); small enough that frames x block align + header stays exact in
// 64 bits.
constexpr double kFrameLimit = 17179869184.0;      // 2^34
constexpr double kWideFrameLimit = 1099511627776.0;  // 2^40

// A byte position or size beyond every file, kept small enough that two of
// them add up without overflow.
constexpr uint64_t kByteLimit = uint64_t{1} << 61;

// trunc(rate x seconds) without an undefined conversion for huge, infinite
// or NaN times: those saturate and fail the file-size check.
int64_t Frames(uint32_t rate, double seconds, bool wide) {
  const double limit = wide ? kWideFrameLimit : kFrameLimit;
  double f = std::trunc(static_cast<double>(rate) * seconds);
  if (!(f < limit)) f = limit;
  if (f < -limit) f = -limit;
  return static_cast<int64_t>(f);
}

// A file position rounded down to a frame boundary of the data. The frames
// are counted from the data start, which need not be a whole number of frames
// into the file: a format chunk with its 2-byte extension puts it at byte 46,
// and rounding the position itself there would start 16-bit stereo data in
// the middle of a frame, with the channels swapped.
int64_t AlignToFrames(int64_t position, int64_t data_start, uint32_t align) {
  if (align == 0) return position;
  int64_t rest = (position - data_start) % static_cast<int64_t>(align);
  if (rest < 0) rest += align;
  const int64_t aligned = position - rest;
  return aligned < 0 ? aligned + align : aligned;
}

// The whole frames of a non-negative byte count (frames of 3 or 6 bytes
// included, which a mask of the low bits would get wrong).
int64_t WholeFrameBytes(int64_t bytes, uint32_t align) {
  return align > 1 ? bytes - bytes % static_cast<int64_t>(align) : bytes;
}

// A byte position or size as typed: on an input that ends within 32 bits
// only its low 32 bits count, as they always did; past that the whole
// value (a negative one lies beyond every file).
int64_t TypedBytes(uint64_t typed, bool wide) {
  if (!wide) return static_cast<int64_t>(typed & 0xFFFFFFFFu);
  return static_cast<int64_t>(typed < kByteLimit ? typed : kByteLimit);
}

int64_t FileEnd(const RunSettings& s) {
  return static_cast<int64_t>(s.nHeaderSize) + static_cast<int64_t>(s.nDataSize);
}

// Anything but the default single block over the whole data (-cut 0 0 is
// that block too).
bool CutAsked(const RunSettings& s) {
  const bool wide = FileEnd(s) > int64_t{UINT32_MAX};
  return s.nCutBlocks != 1 || s.dCutStart[0] != 0 || s.dCutEnd[0] != 0 ||
         TypedBytes(s.nCutStartByte[0], wide) != 0 || TypedBytes(s.nCutSizeByte[0], wide) != 0;
}

}  // namespace

const char* CutRefusalText(CutRefusal refusal) {
  switch (refusal) {
    case CutRefusal::kTailTooLong:
      return Translate("-cuttail オプションで再生時間よりも大きい値が指定されています\n");
    case CutRefusal::kStartAfterEnd:
      return Translate("コピー開始位置は終了位置より早くして下さい\n");
    case CutRefusal::kBeforePreviousEnd:
      return Translate("コピー開始位置は前のプロックの終了位置より遅くして下さい\n");
    case CutRefusal::kBeyondFile:
      return Translate("コピーサイズがファイルサイズを越えています\n");
    case CutRefusal::kOverlap:
      return Translate("コピー開始位置が前のプロックと重なっています\n");
    case CutRefusal::kNone:
      break;
  }
  return "";
}

CutRefusal ComputeCutBlocks(RunSettings& s) {
  const uint32_t rate = s.InFormat.nSamplesPerSec;
  const uint32_t align = s.InFormat.nBlockAlign;
  const uint32_t byte_rate = s.InFormat.nAvgBytesPerSec;

  if (s.bStdin) {
    // A stream cannot be positioned: one block over everything.
    if (CutAsked(s)) Warning("標準入力はシーク出来ないため、カットを行いません\n");
    s.nCutBlocks = 1;
    s.nCutStartByte[0] = s.nHeaderSize;
    s.nCutSizeByte[0] = static_cast<uint64_t>(WholeFrameBytes(static_cast<int64_t>(s.nDataSize), align));
    s.nTotalBytes = s.nCutSizeByte[0];
    return CutRefusal::kNone;
  }

  const int blocks = s.nCutBlocks < 0 ? 0 : s.nCutBlocks > kMaxCutBlocks ? kMaxCutBlocks
                                                                          : s.nCutBlocks;

  if (s.bCutTail) {
    s.dCutEnd[0] = static_cast<double>(s.nDataSize) / byte_rate - s.dCutEnd[0];
    if (s.dCutEnd[0] < 0) return CutRefusal::kTailTooLong;
  }

  // Positions and sizes are held signed until they are checked, so that a
  // block too large cannot wrap into the file.
  const int64_t file_end = FileEnd(s);
  const bool wide = file_end > int64_t{UINT32_MAX};
  int64_t start[kMaxCutBlocks];
  int64_t size[kMaxCutBlocks];

  if (s.dCutStart[0] > 0 || s.dCutEnd[0] > 0) {
    for (int i = 0; i < blocks; ++i) {
      start[i] = Frames(rate, s.dCutStart[i], wide) * align + s.nHeaderSize;
      size[i] = Frames(rate, s.dCutEnd[i] - s.dCutStart[i], wide) * align;
      Message("[block %d]\n", i + 1);
      Message("コピー開始位置 -> %lf 秒\n", s.dCutStart[i]);
      Message("コピー終了位置 -> %lf 秒\n", s.dCutEnd[i]);
      if (s.dCutStart[i] > s.dCutEnd[i]) return CutRefusal::kStartAfterEnd;
      if (i > 0 && s.dCutEnd[i - 1] > s.dCutStart[i]) return CutRefusal::kBeforePreviousEnd;
      // A time before the start of the data lies outside the file.
      if (s.dCutStart[i] < 0) return CutRefusal::kBeyondFile;
    }
  } else {
    if (s.nCutStartByte[0] == 0) s.nCutStartByte[0] = s.nHeaderSize;
    if (s.nCutSizeByte[0] == 0) s.nCutSizeByte[0] = s.nDataSize;
    for (int i = 0; i < blocks; ++i) {
      start[i] = TypedBytes(s.nCutStartByte[i], wide);
      size[i] = TypedBytes(s.nCutSizeByte[i], wide);
    }
  }

  uint64_t total = 0;
  for (int i = 0; i < blocks; ++i) {
    start[i] = AlignToFrames(start[i], s.nHeaderSize, align);
    size[i] = WholeFrameBytes(size[i], align);
    const int64_t seconds_in = byte_rate ? (start[i] - s.nHeaderSize) / byte_rate : 0;
    const int64_t seconds_long = byte_rate ? size[i] / byte_rate : 0;
    Message("[block %d]\n", i + 1);
    Message("コピー開始位置 -> %lld byte (%lld 秒)\n", static_cast<long long>(start[i]),
            static_cast<long long>(seconds_in));
    Message("コピーサイズ -> %llu byte (%llu k byte , %lld 秒)\n",
            static_cast<unsigned long long>(size[i]),
            static_cast<unsigned long long>(size[i] / 1024), static_cast<long long>(seconds_long));
    if (start[i] + size[i] > file_end) return CutRefusal::kBeyondFile;
    if (i > 0 && start[i - 1] + size[i - 1] > start[i]) return CutRefusal::kOverlap;
    s.nCutStartByte[i] = static_cast<uint64_t>(start[i]);
    s.nCutSizeByte[i] = static_cast<uint64_t>(size[i]);
    total += s.nCutSizeByte[i];
  }
  s.nTotalBytes = total;
  return CutRefusal::kNone;
}

}  // namespace sondrix
