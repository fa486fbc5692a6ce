#include "engine/copy_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "levels/frame_access.h"
#include "levels/frame_gain.h"
#include "levels/level_analysis.h"
#include "levels/limiter.h"
#include "levels/loudness_gain.h"
#include "levels/normalise_outcome.h"
#include "levels/number_text.h"
#include "levels/true_peak_ahead.h"
#include "output/child_process.h"
#include "output/output_sink.h"
#include "platform/file.h"
#include "platform/message.h"
#include "platform/signals.h"
#include "settings/run_settings.h"
#include "wav/input_source.h"
#include "wav/progress.h"
#include "wav/unfinished_output.h"
#include "wav/wave_finish.h"
#include "wav/wave_header.h"

namespace sondrix {

namespace {

struct LimiterSetup {
  bool on = false;
  uint32_t frame_bytes = 0;
  uint32_t frame_points = 0;
  // The bytes read behind a chunk: the limiter frame, and for the true peak
  // the frames its interpolation needs beyond it.
  uint32_t ahead_bytes = 0;
  double threshold = 0.0;
  // Loudness normalisation drives the limiter by the true peak.
  std::unique_ptr<TruePeakAhead> true_peak;
};

LimiterSetup SetUpLimiter(const CopyJob& job, bool on, bool true_peak) {
  LimiterSetup l;
  l.on = on;
  if (!on) return l;
  const uint32_t align = job.fmt.nBlockAlign;
  uint64_t bytes = static_cast<uint64_t>(job.fmt.nAvgBytesPerSec) *
                   static_cast<uint64_t>(job.nLimiterLength) / 1000;
  bytes -= bytes % align;
  l.frame_bytes = static_cast<uint32_t>(bytes);
  l.frame_points = l.frame_bytes / align;
  l.ahead_bytes = l.frame_bytes;
  const double ceiling = true_peak ? job.dTruePeakMax : job.dLimiterMax;
  l.threshold = std::floor(FullScale(job.fmt) * std::pow(10.0, ceiling * 0.05));
  if (true_peak) {
    l.true_peak = std::make_unique<TruePeakAhead>(job.fmt.nSamplesPerSec, job.fmt.nChannels);
    l.ahead_bytes += static_cast<uint32_t>(l.true_peak->Delay()) * align;
    Message("リミッタ使用: 最大トゥルーピーク %5.3f dBTP, フレーム長 %d ms (%d points)\n",
            job.dTruePeakMax, job.nLimiterLength, static_cast<int>(l.frame_points));
  } else {
    Message("リミッタ使用: 最大ピーク %d (%5.3f dB), フレーム長 %d ms (%d points)\n",
            static_cast<int>(l.threshold), job.dLimiterMax, job.nLimiterLength,
            static_cast<int>(l.frame_points));
  }
  return l;
}

void AnnounceMode(uint16_t mode, double level) {
  switch (mode) {
    case NORM_PEAK:
      Message("ピークノーマライズ実行 レベル %d%%\n", static_cast<int>(level * 100));
      break;
    case NORM_PEAK_DB: Message("ピークノーマライズ実行 レベル %5.3f dB\n", level); break;
    case NORM_AVG_DB: Message("平均ノーマライズ実行 レベル %5.3f dB\n", level); break;
    case NORM_RMS_DB: Message("RMS ノーマライズ実行 レベル %5.3f dB\n", level); break;
    case NORM_LUFS: Message("ラウドネスノーマライズ実行 レベル %5.3f LUFS\n", level); break;
    default: break;
  }
}

// The level of the frame one limiter frame ahead (after the gain): its
// larger channel magnitude, or for loudness the true peak around it, which
// reads the frames its interpolation needs behind it.
template <SampleKind K>
double AheadLevelAs(const FrameCodecOf<K>& codec, const uint8_t* ahead, uint32_t align, double gain,
                    const LimiterSetup& lim) {
  double a, b;
  if (!lim.true_peak) {
    codec.Read(ahead, a, b);
    const double la = std::fabs(a * gain), lb = std::fabs(b * gain);
    return la > lb ? la : lb;
  }
  codec.Read(ahead + static_cast<uint32_t>(lim.true_peak->Delay()) * align, a, b);
  return lim.true_peak->Feed(a, b, lim.threshold / gain) * gain;
}

double AheadLevel(const uint8_t* ahead, const WavFormat& fmt, double gain, const LimiterSetup& lim) {
  return WithSampleKind(fmt, [&](auto kind) {
    return AheadLevelAs(FrameCodecOf<decltype(kind)::value>(fmt), ahead, fmt.nBlockAlign, gain, lim);
  });
}

// The gain pass: measures all blocks and returns the gain of the mode.
double MeasureGain(const CopyJob& job, uint16_t mode, FileHandle in, uint8_t* buffer,
                   LoudnessGain* loudness) {
  const WavFormat& fmt = job.fmt;
  Message("ゲイン修正値取得中\n");
  double gain;
  if (mode == NORM_LUFS) {
    const LoudnessGain g = MeasureLoudnessGain(in, fmt, job.pnBlockStart, job.pnBlockLength, buffer,
                                               job.nBufferSize, job.bShowProgress, job.dNormalLevel);
    Message("\nラウドネス: %s LUFS, トゥルーピーク %s dBTP\n", FixedText(g.integrated, 0, 2).c_str(),
            FixedText(g.true_peak, 0, 2).c_str());
    if (!g.measurable)
      Warning("400 ms のブロックが絶対ゲート (-70 LUFS) を超えないため、ラウドネスを測れません。ゲイン 1 で書き出します\n");
    gain = g.gain;
    *loudness = g;
  } else if (mode == NORM_PEAK || mode == NORM_PEAK_DB) {
    double peak = 0;
    for (size_t i = 0; i < job.pnBlockStart.size(); ++i) {
      double p = PeakSearch(in, fmt, job.pnBlockStart[i], job.pnBlockLength[i], buffer,
                         job.nBufferSize, job.bShowProgress);
      if (p > peak) peak = p;
    }
    PrintPeakValue(peak, fmt, false);
    gain = GainFromPeak(fmt, mode, job.dNormalLevel, peak);
  } else {
    double level = 0.0;
    for (size_t i = 0; i < job.pnBlockStart.size(); ++i) {
      double v = LevelSearch(in, fmt, job.pnBlockStart[i], job.pnBlockLength[i], buffer,
                             job.nBufferSize, mode == NORM_RMS_DB, job.bShowProgress);
      if (v > level) level = v;
    }
    Message("\n音量: %s dB\n", FixedText(FormatLevelDb(level, fmt), 5, 3).c_str());
    gain = std::pow(10.0, job.dNormalLevel * 0.05) * FullScale(fmt) / level;
  }
  Message("ゲイン修正値 x %s\n", FixedText(gain, 0, 6).c_str());
  return gain;
}

// Applies the gain to the frames of one chunk; with the limiter the envelope
// is driven by the frame one limiter frame ahead.
void ApplyGain(uint8_t* chunk, uint32_t bytes, const CopyJob& job, uint16_t mode, double gain,
               const LimiterSetup& lim, LimiterState& limiter, uint32_t* limiter_count,
               uint32_t* clip_count) {
  if (mode == NORM_NONE) return;
  const WavFormat& fmt = job.fmt;
  if (mode == NORM_PEAK || mode == NORM_PEAK_DB) {
    ScaleFrames(chunk, bytes, fmt, gain, nullptr);
    return;
  }
  if (!lim.on) {
    ScaleFrames(chunk, bytes, fmt, gain, clip_count);
    return;
  }
  const uint32_t align = fmt.nBlockAlign;
  WithSampleKind(fmt, [&](auto kind) {
    const FrameCodecOf<decltype(kind)::value> codec(fmt);
    for (uint32_t j = 0; j + align <= bytes; j += align) {
      double a, b;
      codec.Read(chunk + j, a, b);
      const double lg =
          LimiterStep(limiter, AheadLevelAs(codec, chunk + j + lim.frame_bytes, align, gain, lim),
                      lim.threshold, lim.frame_points, limiter_count);
      codec.WriteClipped(chunk + j, a * gain * lg, b * gain * lg, clip_count);
    }
  });
}

// One "%5d %5d\r\n" (or "%5d\r\n") line per frame, from the processed values,
// in the format's own units: the integers, or for float "%.9g" (every
// float's exact text back).
void AppendTextLines(std::string& text, const uint8_t* chunk, uint32_t bytes, const WavFormat& fmt) {
  char line[64];
  const char* two = IsFloat(fmt) ? "%.9g %.9g\r\n" : "%5.0f %5.0f\r\n";
  const char* one = IsFloat(fmt) ? "%.9g\r\n" : "%5.0f\r\n";
  if (IsFloat(fmt) && fmt.wBitsPerSample == 64) {
    two = "%.17g %.17g\r\n";
    one = "%.17g\r\n";
  }
  const uint32_t step = SampleBytes(fmt);
  for (uint32_t j = 0; j + fmt.nBlockAlign <= bytes; j += fmt.nBlockAlign) {
    const double a = ReadNative(chunk + j, fmt);
    const double b = fmt.nChannels == 2 ? ReadNative(chunk + j + step, fmt) : 0.0;
    int n = fmt.nChannels == 2 ? std::snprintf(line, sizeof line, two, a, b)
                               : std::snprintf(line, sizeof line, one, a);
    text.append(line, static_cast<size_t>(n));
  }
}

// One call's state between its steps.
struct CopyRun {
  const CopyJob& job;
  uint16_t mode = NORM_NONE;
  double gain = 1.0;
  LimiterSetup lim;
  SinkKind sink = SinkKind::kFile;
  bool overwrite = false;
  bool sequential = false;  // standard input that cannot seek
  bool in_kernel = false;   // bytes pass from file to file inside the kernel
  FileHandle in = kNoFile;
  FileHandle out = kNoFile;
  std::vector<uint8_t> buffer;
  uint32_t head = 0;
  uint64_t total = 0;
  uint32_t announced = 0;  // data size of a stream's header
  uint64_t done = 0;
  uint64_t missing = 0;  // block bytes the input did not have
  LimiterState limiter;      // the envelope, at rest at the start of each pass
  uint32_t limiter_count = 0;
  uint32_t clip_count = 0;
  bool dry = false;  // a trial of the gain: the blocks are scaled, measured and not written
  std::unique_ptr<NormaliseOutcome> outcome;  // the level the output reached
  std::string text;

  explicit CopyRun(const CopyJob& j) : job(j) {}
};

void ShowCopyProgress(const CopyRun& r, uint64_t pos) {
  const CopyJob& job = r.job;
  if (job.bShowProgress)
    ShowProgress(job.fmt, job.szOutFileName, job.bPipeOut, false, false, job.fmt, r.done + pos, 0,
                 r.total, 1.0, 0, 1.0, 1.0);
}

// The look-ahead window behind a chunk of got bytes at pos: the samples that
// follow it in its block, silence where the block or the data ends (for
// 8-bit data that is 128, not a zero byte, which would read as full scale
// and set the limiter off). A chunk after the data in the file is no sound,
// and the audio after a cut block is not in the output: the next block is
// primed with its own first frame.
bool ReadLookAhead(CopyRun& r, uint8_t* block, uint64_t start, uint64_t length, uint64_t pos,
                   uint32_t got) {
  const CopyJob& job = r.job;
  const LimiterSetup& lim = r.lim;
  FillSilence(block + got, lim.ahead_bytes, job.fmt);
  const uint64_t ahead_at = start + pos + got;
  const uint64_t block_end = start + length;
  const uint64_t end = block_end < job.nDataEnd ? block_end : job.nDataEnd;
  const uint64_t data_left = ahead_at < end ? end - ahead_at : 0;
  const uint32_t window = static_cast<uint32_t>(std::min<uint64_t>(lim.ahead_bytes, data_left));
  uint32_t ahead = 0;
  if (!ReadBlock(r.in, block + got, window, ahead)) return false;
  if (pos == 0) {
    const uint32_t align = job.fmt.nBlockAlign;
    // The true peak starts afresh: what is before the block is not in the
    // output.
    if (lim.true_peak) {
      lim.true_peak->Reset();
      for (int k = 0; k < lim.true_peak->Delay(); ++k) {
        double a, b;
        ReadFrame(block + static_cast<uint32_t>(k) * align, job.fmt, a, b);
        lim.true_peak->Feed(a, b, lim.threshold / r.gain);
      }
    }
    for (uint32_t j = 0; j + align <= lim.frame_bytes; j += align)
      LimiterStep(r.limiter, AheadLevel(block + j, job.fmt, r.gain, lim), lim.threshold,
                  lim.frame_points, &r.limiter_count);
  }
  return true;
}

// What became of one chunk of a block.
enum class Chunk { kMore, kEnded, kFailed, kNotInKernel };

// One chunk that passes from file to file inside the kernel; kNotInKernel
// when the system cannot do that here (nothing was copied).
Chunk CopyChunkInKernel(CopyRun& r, uint32_t want, uint64_t& pos, uint64_t& arrived) {
  const uint32_t align = r.job.fmt.nBlockAlign ? r.job.fmt.nBlockAlign : 1;
  uint32_t got = 0;
  const KernelCopy k = CopyFileBlock(r.in, r.out, want, got);
  if (k == KernelCopy::kFailed) return Chunk::kFailed;
  if (k != KernelCopy::kCopied) return Chunk::kNotInKernel;
  arrived = pos + got;
  // A frame cut off by the end of the input is taken back.
  const uint32_t partial = got % align;
  if (partial != 0 && !DropWrittenBytes(r.out, partial)) return Chunk::kFailed;
  pos += got - partial;
  if (got < want) return Chunk::kEnded;  // the input ended
  ShowCopyProgress(r, pos);
  return Chunk::kMore;
}

// One chunk of block [start, start + length) read into memory, scaled (or
// turned into text) and written.
Chunk CopyChunkThroughMemory(CopyRun& r, uint64_t start, uint64_t length, uint32_t want, uint64_t& pos,
                             uint64_t& arrived) {
  const CopyJob& job = r.job;
  const uint32_t align = job.fmt.nBlockAlign ? job.fmt.nBlockAlign : 1;
  // In place the block goes back where it was read; the spare bytes of the
  // buffer hold the shift.
  uint8_t* const block = WriteAligned(
      r.buffer.data(), r.overwrite ? start + pos
                                   : WaveHeaderSize(job.fmt, &job.meta) + static_cast<uint64_t>(r.head) + r.done + pos);
  uint32_t got = 0;
  if (!ReadBlock(r.in, block, want, got, !r.overwrite)) return Chunk::kFailed;
  arrived = pos + got;
  // A frame cut off by the end of the input is dropped.
  const uint32_t whole = got - got % align;
  if (whole == 0) return Chunk::kEnded;
  if (r.lim.on && !ReadLookAhead(r, block, start, length, pos, whole)) return Chunk::kFailed;
  ApplyGain(block, whole, job, r.mode, r.gain, r.lim, r.limiter, &r.limiter_count, &r.clip_count);
  if (r.outcome) r.outcome->AddChunk(block, whole);
  if (r.dry) {
    pos += whole;
    return got < want ? Chunk::kEnded : Chunk::kMore;
  }
  uint32_t written = 0;
  if (job.bText) {
    r.text.clear();
    AppendTextLines(r.text, block, whole, job.fmt);
    // A text file that could not be written has lost its lines.
    if (!WriteBlock(r.out, r.text.data(), static_cast<uint32_t>(r.text.size()), written, false, false,
                    g_Child)) {
      return Chunk::kFailed;
    }
    written = whole;
  } else {
    if (r.lim.on) SeekFile(r.in, static_cast<int64_t>(start + pos + whole), SeekFrom::kStart);
    if (!WriteBlock(r.out, block, whole, written, r.overwrite, job.bPipeOut, g_Child)) return Chunk::kFailed;
  }
  pos += written;
  ShowCopyProgress(r, pos);
  return got < want ? Chunk::kEnded : Chunk::kMore;  // short: the input ended
}

// Block i of the list, chunk by chunk; only whole frames go out. False on a
// failure (the message is printed).
bool CopyBlock(CopyRun& r, size_t i) {
  const CopyJob& job = r.job;
  const uint32_t align = job.fmt.nBlockAlign ? job.fmt.nBlockAlign : 1;
  const uint64_t start = job.pnBlockStart[i];
  const uint64_t length = job.pnBlockLength[i] - job.pnBlockLength[i] % align;
  if (job.bShowProgress && !r.dry) Message("\n変換を開始します[block %d]\n", static_cast<int>(i + 1));
  if (!r.sequential) SeekFile(r.in, static_cast<int64_t>(start), SeekFrom::kStart);
  uint64_t pos = 0;
  uint64_t arrived = 0;  // pos and a frame cut off by the end of the input
  bool ok = true;
  bool in_kernel =
      r.in_kernel &&
      KernelCopyAligned(start, WaveHeaderSize(job.fmt, &job.meta) + uint64_t{r.head} + r.done);
  // A chunk copied inside the kernel is never in memory: after an interrupt
  // none is begun.
  while (pos < length && !InputStoppedByInterrupt()) {
    if (r.lim.on) SeekFile(r.in, static_cast<int64_t>(start + pos), SeekFrom::kStart);
    // Whole frames per chunk: a 24-bit frame does not divide the buffer.
    const uint32_t most = in_kernel ? KernelCopyChunk(job.nBufferSize, align)
                                    : job.nBufferSize - job.nBufferSize % align;
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(length - pos, most));
    Chunk chunk = Chunk::kNotInKernel;
    if (in_kernel) {
      chunk = CopyChunkInKernel(r, want, pos, arrived);
      if (chunk == Chunk::kNotInKernel) r.in_kernel = in_kernel = false;
    }
    if (chunk == Chunk::kNotInKernel) chunk = CopyChunkThroughMemory(r, start, length, want, pos, arrived);
    if (chunk == Chunk::kFailed) ok = false;
    if (chunk != Chunk::kMore) break;
  }
  // What was read is out: the interrupt that stopped the input ends the run.
  if (InputStoppedByInterrupt()) EndByArrivedInterrupt();
  // What the input did not have (standard input is read on to its end,
  // whatever its header said).
  if (ok && arrived < length && !r.sequential) r.missing += length - arrived;
  r.done += pos;
  if (!r.dry) Message("\n");
  return ok;
}

// A trial pass at a gain: the blocks go through the gain and the limiter
// exactly as they will be written, and the loudness they come out at is
// measured. Nothing is written. False on a read failure.
bool TrialLoudness(CopyRun& r, double gain, double& lufs) {
  r.gain = gain;
  r.dry = true;
  r.limiter_count = 0;
  r.done = 0;
  r.missing = 0;
  r.clip_count = 0;
  r.limiter = LimiterState();
  r.outcome = std::make_unique<NormaliseOutcome>(r.mode, r.job.fmt, r.total, r.job.nBufferSize);
  bool ok = true;
  for (size_t i = 0; ok && i < r.job.pnBlockStart.size(); ++i) ok = CopyBlock(r, i);
  lufs = r.outcome->Integrated();
  r.dry = false;
  r.done = 0;
  r.missing = 0;
  r.limiter = LimiterState();
  return ok;
}

// Where the limiter holds the true peak down it takes loudness away with it:
// the gain is then raised until trials of the limited output reach the
// target (secant steps in dB). Material the limiter cannot touch at the
// measured gain keeps it without a trial.
double FitLoudnessGain(CopyRun& r, const LoudnessGain& measured) {
  const CopyJob& job = r.job;
  const double gain_db = 20.0 * std::log10(measured.gain);
  const bool one_block = job.pnBlockStart.size() == 1;
  if (!measured.measurable ||
      (one_block && measured.true_peak + gain_db < job.dTruePeakMax - 0.01)) {
    return measured.gain;
  }
  constexpr int kTrials = 8;
  constexpr double kClose = 0.02;    // LU
  constexpr double kMostDb = 30.0;   // above the measured gain
  double best_db = gain_db, best_miss = 1e300;
  double prev_db = 0.0, prev_lufs = 0.0;
  double at_db = gain_db;
  for (int k = 0; k < kTrials; ++k) {
    double lufs = 0.0;
    if (!TrialLoudness(r, std::pow(10.0, at_db / 20.0), lufs) || !std::isfinite(lufs)) break;
    const double miss = job.dNormalLevel - lufs;
    if (std::fabs(miss) < std::fabs(best_miss)) {
      best_miss = miss;
      best_db = at_db;
    }
    if (std::fabs(miss) <= kClose) break;
    double next = at_db + miss;
    if (k > 0 && lufs != prev_lufs) next = at_db + miss * (at_db - prev_db) / (lufs - prev_lufs);
    prev_db = at_db;
    prev_lufs = lufs;
    at_db = std::clamp(next, gain_db - kMostDb, gain_db + kMostDb);
    if (at_db == prev_db) break;
  }
  if (best_db != gain_db) {
    Message("リミッタで下がる分を補うゲイン修正値 x %s\n",
            FixedText(std::pow(10.0, best_db / 20.0), 0, 6).c_str());
  }
  return std::pow(10.0, best_db / 20.0);
}

// Header placement, head silence, the blocks, tail silence, final header,
// reports. False on a failure (the message is printed).
bool CopyAll(CopyRun& r) {
  const CopyJob& job = r.job;
  const WavFormat& fmt = job.fmt;
  if (!WriteSilence(r.out, r.head, fmt)) return false;
  r.clip_count = 0;
  // An interrupt lets the blocks put out what was read; a pass in place
  // reads the file it rewrites, which holds all it has.
  if (!r.overwrite) KeepDataInHandOnInterrupt();
  bool copied = true;
  for (size_t i = 0; copied && i < job.pnBlockStart.size(); ++i) copied = CopyBlock(r, i);
  if (!r.overwrite) EndKeepingDataInHand();
  if (!copied) return false;
  if (r.missing > 0) WarnInputEndedEarly(job.szInName, r.missing);
  if (!job.bText) {
    const uint32_t tail = job.pnAddSilence[1];
    if (!WriteSilence(r.out, tail, fmt)) return false;
    // An odd data chunk ends with its pad byte: in a file always, in a
    // stream when it held just what its header announced.
    const uint64_t size = uint64_t{r.head} + tail + r.done;
    if ((r.sink != SinkKind::kStream || size == r.announced) && !WriteDataPad(r.out, size))
      return false;
    const WaveFinish finish = FinishWaveOutput(r.sink, r.out, fmt, r.head, tail, r.done, &job.meta);
    if (finish.kind == WaveFinish::kFailed) Error("\nヘッダの書き込みに失敗しました\n");
    if (!ReportWaveFinish(finish, job.szOutName)) return false;
  }
  if (r.clip_count != 0) Warning("\n[警告] クリッピングが %d 回生じました。\n", static_cast<int>(r.clip_count));
  if (r.limiter_count != 0)
    Message("\n[報告] リミッタを %d 回起動しました。\n", static_cast<int>(r.limiter_count));
  if (r.outcome)
    r.outcome->Report(job.dNormalLevel, r.mode == NORM_LUFS ? job.dTruePeakMax : job.dLimiterMax,
                      r.limiter_count, r.clip_count);
  return true;
}

}  // namespace

int CopyEngine(const CopyJob& job, uint64_t* bytes_done) {
  const WavFormat& fmt = job.fmt;
  CopyRun r(job);
  r.mode = job.nNormalMode;
  AnnounceMode(r.mode, job.dNormalLevel);
  r.head = job.bText ? 0 : job.pnAddSilence[0];
  const uint32_t tail = job.bText ? 0 : job.pnAddSilence[1];

  const bool read_stdin = job.szInName == "stdin" || job.szInName == "-";
  const bool stream = job.bPipeOut || (job.bHasOutName && job.szOutName == "stdout");
  r.overwrite = !job.bPipeOut && !job.bHasOutName;
  if (read_stdin && r.overwrite) {
    Error("stdin モードで上書きは出来ません。\n");
    return 0;
  }
  r.sink = job.bText ? SinkKind::kText
           : stream  ? SinkKind::kStream
           : r.overwrite ? SinkKind::kInPlace
                         : SinkKind::kFile;
  // A stdin that can seek (a redirected file) is measured and read like a
  // file; a pipe can be read only once, so it cannot be measured first.
  const bool stdin_seekable = read_stdin && SeekFile(StdinHandle(), 0, SeekFrom::kCurrent) >= 0;
  r.sequential = read_stdin && !stdin_seekable;
  if (r.sequential && r.mode != NORM_NONE && r.mode != NORM_GAIN) {
    Warning("標準入力はシーク出来ないため、ノーマライズを行いません\n");
    r.mode = NORM_NONE;
  }
  // Loudness normalisation always holds its true-peak ceiling.
  r.lim = SetUpLimiter(job,
                       job.bLimiter || r.mode == NORM_LUFS ||
                           (!read_stdin && (r.mode == NORM_AVG_DB || r.mode == NORM_RMS_DB)),
                       r.mode == NORM_LUFS);

  for (uint64_t len : job.pnBlockLength) r.total += len - len % (fmt.nBlockAlign ? fmt.nBlockAlign : 1);

  if (!OpenStreams({.in_name = job.szInName,
                    .out_name = job.bHasOutName ? job.szOutName : std::string(),
                    .overwrite = r.overwrite,
                    .in_is_stdin = read_stdin,
                    .out_not_file = stream,
                    .pipe = job.bPipeOut,
                    .pipe_args = job.PipeArgs,
                    .pipe_buffer_size = job.nPipeBufferSize},
                   r.in, r.out, g_Child)) {
    return 0;
  }
  r.buffer.assign(static_cast<size_t>(job.nBufferSize) + 1024 + r.lim.ahead_bytes, 0);

  // The output's start comes first, so that a file is guarded from its
  // creation on (an interrupt in the gain pass leaves a valid empty WAV).
  const uint32_t total32 = r.total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(r.total);
  r.announced = CopyEngineSizeEstimate(r.head, tail, total32);
  bool ok = BeginWaveOutput(r.sink, r.out, fmt, r.announced, job.szInName, &job.meta);
  if (!ok) Error("\nヘッダの書き込みに失敗しました\n");

  if (ok) {
    if (r.mode == NORM_GAIN) {
      // A given gain needs no measuring, but it is reported like a measured one.
      r.gain = job.dNormalLevel;
      Message("ゲイン修正値 x %s\n", FixedText(r.gain, 0, 6).c_str());
    } else if (r.mode != NORM_NONE) {
      LoudnessGain loudness;
      r.gain = MeasureGain(job, r.mode, r.in, r.buffer.data(), &loudness);
      if (r.mode == NORM_LUFS) r.gain = FitLoudnessGain(r, loudness);
    }
    if (NormaliseOutcome::Measures(r.mode))
      r.outcome = std::make_unique<NormaliseOutcome>(r.mode, fmt, r.total, job.nBufferSize);
    Message("コピーを開始します\n");
    // Bytes that pass unchanged from file to file need not go through memory.
    r.in_kernel = r.mode == NORM_NONE && r.sink == SinkKind::kFile && !read_stdin && !r.lim.on;
    ok = CopyAll(r);
  }
  if (!ok) AbandonWaveOutput(r.sink);

  if (!read_stdin) CloseFile(r.in);
  // The pipe is closed before the child is stopped, so that the encoder sees
  // the end of its input and can finish its file.
  if (r.out != r.in && (!stream || job.bPipeOut)) CloseOutputHandle(r.out);
  int result = ok ? 1 : 0;
  const ChildOutcome child = FinishPipeChild(g_Child, job.bPipeOut);
  if (child == ChildOutcome::kKilled) {
    Error("\nパイプ出力のコマンドが終了しないため強制終了しました\n");
  }
  if (child != ChildOutcome::kDone) result = 0;
  g_Child = ChildProcess();
  if (result && r.sink != SinkKind::kInPlace && !job.bPassesFollow && !ReplaceWithFinishedOutput())
    result = 0;
  if (bytes_done) *bytes_done = r.done;
  return result;
}

CopyJob InPlaceJob(const RunSettings& s, const std::string& file, const WavFormat& fmt, uint64_t length, uint16_t mode,
                   double level, const WaveMetadata& meta) {
  CopyJob job;
  job.szInName = file;
  job.bHasOutName = false;
  job.fmt = fmt;
  job.meta = meta;
  job.pnBlockStart = {WaveHeaderSize(fmt, &meta)};
  job.pnBlockLength = {length};
  job.nDataEnd = WaveHeaderSize(fmt, &meta) + length;
  job.nNormalMode = mode;
  job.dNormalLevel = level;
  job.nLimiterLength = s.nLimiterLength;
  job.dLimiterMax = s.dLimiterMax;
  job.dTruePeakMax = s.dTruePeakMax;
  job.nBufferSize = static_cast<uint32_t>(s.nBufferSize);
  job.nPipeBufferSize = static_cast<uint32_t>(s.nPipeBufferSize);
  job.bShowProgress = s.bShowProgress;
  return job;
}

CopyJob DriverJob(const RunSettings& s, bool text) {
  CopyJob job;
  job.szInName = s.szInName;
  job.szOutName = s.szOutName;
  if (!text) {
    job.szPipeCmd = s.szPipeCmd;
    job.PipeArgs = s.PipeArgs;
    job.szOutFileName = s.szOutFileName;
    job.bPipeOut = s.bPipeOut;
  }
  job.nBufferSize = static_cast<uint32_t>(s.nBufferSize);
  job.fmt = s.InFormat;
  job.meta = s.OutMeta;
  // The file starts at the first cut block: bext's time moves there.
  if (s.nCutBlocks > 0 && s.InFormat.nBlockAlign) {
    job.meta.nTimeShift = (s.nCutStartByte[0] - s.nHeaderSize) / s.InFormat.nBlockAlign;
  }
  for (int i = 0; i < s.nCutBlocks; ++i) {
    job.pnBlockStart.push_back(s.nCutStartByte[i]);
    job.pnBlockLength.push_back(s.nCutSizeByte[i]);
  }
  job.nDataEnd = uint64_t{s.nHeaderSize} + s.nDataSize;
  job.nNormalMode = static_cast<uint16_t>(s.nNormalMode);
  job.dNormalLevel = s.dNormalLevel;
  job.nLimiterLength = s.nLimiterLength;
  job.dLimiterMax = s.dLimiterMax;
  job.dTruePeakMax = s.dTruePeakMax;
  job.pnAddSilence[0] = s.nAddSpcHeadBytes;
  job.pnAddSilence[1] = s.nAddSpcTailBytes;
  job.nPipeBufferSize = static_cast<uint32_t>(s.nPipeBufferSize);
  job.bText = text;
  job.bPassesFollow = s.nFadeInBytes > 0 || s.nFadeOutBytes > 0;
  job.bShowProgress = s.bShowProgress;
  return job;
}

}  // namespace sondrix
