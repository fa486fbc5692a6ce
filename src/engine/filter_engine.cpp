#include "engine/filter_engine.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/block_arithmetic.h"
#include "engine/engine_state.h"
#include "engine/output_switch.h"
#include "engine/read_ahead.h"
#include "engine/sample_conversion.h"
#include "engine/stage_chain.h"
#include "engine/stage_reports.h"
#include "engine/write_behind.h"
#include "filters/median.h"
#include "output/child_process.h"
#include "output/interrupt.h"
#include "output/output_sink.h"
#include "platform/message.h"
#include "platform/signals.h"
#include "playback/playback.h"
#include "segment/silence.h"
#include "segment/silent_piece.h"
#include "segment/split.h"
#include "settings/run_settings.h"
#include "wav/input_source.h"
#include "wav/mix_file.h"
#include "wav/progress.h"
#include "wav/wave_finish.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

// Any fixed number: the dither must repeat from run to run.
constexpr uint64_t kDitherSeed = 0x5EED5EED2027ull;

ProgressFigures FiguresNow(const EngineState& e) {
  ProgressFigures f;
  f.done = e.nOutBytes + e.nFileBytes;
  f.segment_left = e.nSegmentLeft;
  f.sat_count = e.nSatCount;
  f.min_gain_ratio = e.dMinGainRatio;
  f.training = e.bTraining;
  return f;
}

void Progress(const EngineState& e, const ProgressFigures& f) {
  const RunSettings& s = *e.settings;
  ShowProgress(s.OutFormat, e.out.out_file_name, s.bPipeOut, f.training, s.bSatCheck, s.InFormat, f.done,
               f.segment_left, e.out.total_bytes, e.dRateRatio, f.sat_count, s.dVolume,
               f.min_gain_ratio);
}

// The result of the write out (if any), then its progress line, with the
// figures of the block written.
bool FinishWrite(EngineState& e) {
  bool progress_due = false;
  if (!TakeWriteResult(progress_due)) return false;
  if (progress_due) Progress(e, e.heldProgress);
  return true;
}

// ReadBlock into the buffer from offset, through the reading ahead; with a
// write out, a failure is told after the write's result. `then`: the most
// the next fill will fetch.
bool ReadInput(EngineState& e, std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count,
               uint32_t& got, uint64_t then) {
  std::string error;
  if (ReadAheadInto(e.hIn, buffer, offset, count, got, error, then)) return true;
  if (!WriteIsOut() || FinishWrite(e)) ReportReadFailure(error);
  return false;
}

enum class SetUpOutcome { kConvert, kDone, kFailed };

SetUpOutcome SetUp(EngineState& e) {
  const RunSettings& s = *e.settings;

  // 1. The interrupt handler stops the pipe child and the sound device.
  InstallConsoleCtrlHandler(PipeChildRuns(s));
  g_Child = ChildProcess{};

  // 2. Block length.
  e.N = s.InFormat.nBlockAlign ? static_cast<uint32_t>(s.nBufferSize) / s.InFormat.nBlockAlign : 0;
  // The transforms need a power of two: frames of 3 or 6 bytes (24-bit) do
  // not divide the buffer into one.
  while (e.N & (e.N - 1)) e.N &= e.N - 1;
  if (e.N == 0) {
    Error("入力フォーマットが不正です\n");
    return SetUpOutcome::kFailed;
  }
  e.dRateRatio = s.bResample && s.nResampleSourceRate
                     ? static_cast<double>(s.nResampleTargetRate) / s.nResampleSourceRate
                     : 1.0;
  e.offsets = ComputeStageOffsets(s);

  // 2-9. Designs and states of the stages.
  if (!SetUpStages(e)) return SetUpOutcome::kFailed;

  // 10. Characteristic files only.
  if (WriteCharacteristicFiles(e)) return SetUpOutcome::kDone;
  e.bMedianOnPcm = MedianWorksOnPcm(s);

  // The look-ahead stages read and write past the work slot into the fill
  // slot; beyond one block they would wrap onto the work slot itself.
  if (e.offsets.reach > e.N) {
    Error("-buf が小さすぎます。-buf %d 以上を指定して下さい\n",
            static_cast<int>(SmallestBufferKb(e.offsets.reach, s.InFormat.nBlockAlign)));
    return SetUpOutcome::kFailed;
  }

  // 11. The mixing file joins the samples before resampling, so it must have
  // the output's channels; its sample format and rate are converted to the
  // output's bits at the input's rate.
  if (s.bMixFile) {
    const WavFormat mix_format =
        WithLayout(s.OutFormat, s.OutFormat.nChannels, s.InFormat.nSamplesPerSec);
    const MixFileRefusal refusal =
        e.mix_file.Open(s.szMixFile, mix_format, static_cast<uint32_t>(s.nBufferSize));
    if (refusal) {
      PrintMixFileRefusal(refusal, s.szMixFile);
      return SetUpOutcome::kFailed;
    }
    e.run_pass.mix_at = e.mix_file.Start();
    Message("ミキシングファイル: %s\n", s.szMixFile.c_str());
    if (e.mix_file.ConvertedFrom() != 0) {
      Message("ミキシングファイルを %u Hz から %u Hz に変換して混ぜます\n", e.mix_file.ConvertedFrom(),
              mix_format.nSamplesPerSec);
    }
    Message("ミキシングレベル  %f : %f\n", s.dMixFileLevel1, s.dMixFileLevel2);
  }

  // 12. Buffers, once per run. An output wider than the input (-bits) takes
  // more bytes for the same frames.
  const size_t bytes = static_cast<size_t>(s.nBufferSize) + 1024;
  const size_t out_bytes =
      std::max<size_t>(s.nBufferSize, static_cast<size_t>(e.N) * s.OutFormat.nBlockAlign) + 1024;
  for (auto& buffer : e.inBuffer) buffer.assign(bytes, 0);
  e.outBuffer.assign(out_bytes, 0);
  for (int c = 0; c < 2; ++c) e.channel[c].Allocate(e.N);
  StartWriteBehind(s, out_bytes);
  if (s.bAdp) {
    for (int c = 0; c < 2; ++c) e.reference[c].Allocate(e.N);
  }

  // 13. Input and output.
  if (!OpenRunStreams(e, e.hIn, !s.bNoSignal)) return SetUpOutcome::kFailed;
  if (!s.szLevelPlot.empty()) e.trace.Start(s.OutFormat);
  StartReadAhead(s, e.hIn, bytes);

  // 14. Output start.
  if (s.bWaveOut) {
    if (!PlaybackOpen(s.nDevice, s.OutFormat, static_cast<uint32_t>(out_bytes))) {
      return SetUpOutcome::kFailed;
    }
    e.bPlaybackOpen = true;
  } else if (s.bStdout) {
    e.nRunInputBytes = e.out.total_bytes;
    if (!WriteStreamHeader(e)) {
      Error("ヘッダを書き込めません\n");
      return SetUpOutcome::kFailed;
    }
  } else if (const WaveMetadata meta = PieceMetadata(e);
             !BeginWaveOutput(FileSink(s), e.hOut, s.OutFormat, 0, std::string(), &meta)) {
    Error("ファイル %s を書き込めません\n", e.out.out_name.c_str());
    return SetUpOutcome::kFailed;
  }

  // 15. Reset.
  e.nFileBytes = 0;
  e.nPeak = 0;
  e.bTraining = s.bAdp && s.bAdpTrain;
  ResetStages(e);

  // 16. Head silence.
  if (!WriteSilence(e.hOut, s.nAddSpcHeadBytes, s.OutFormat)) return SetUpOutcome::kFailed;
  return SetUpOutcome::kConvert;
}

// Frames [from, from + frames) of work slot p as PCM into out: with the
// volume, or their medians from the bytes read. The figures of the
// conversion go into sat_count, min_gain_ratio and peak.
void ConvertFrames(EngineState& e, uint32_t p, uint32_t from, uint32_t frames, uint8_t* out,
                   uint32_t& sat_count, double& min_gain_ratio, double& peak) {
  const RunSettings& s = *e.settings;
  const WavFormat& of = s.OutFormat;
  const bool peak_flag = s.nNormalMode == 1 || s.nNormalMode == 2;
  if (e.bMedianOnPcm) {
    MedianFilterPcm(e.inBuffer[p].data() + static_cast<size_t>(from) * of.nBlockAlign, out, frames,
                    of.nChannels, of.wBitsPerSample, static_cast<uint32_t>(s.nMedLength),
                    e.stages.medianPcmHistory.data());
    KeepPcmAsConverted(out, frames * of.nChannels, of, sat_count, min_gain_ratio, s.bSatCheck,
                       peak, peak_flag);
    return;
  }
  double* const chans[2] = {e.Channels(0) + from, e.Channels(1) + from};
  const Dither dither{s.bDither, kDitherSeed, e.nOutputFrame};
  ChannelsToPcm(out, chans, frames, of, p, e.N, sat_count, s.dVolume, min_gain_ratio, s.bSatCheck,
                peak, peak_flag, dither);
}

// Writes frames [from, from + frames) of work slot p: converted, then out.
// Writing behind, the block is converted into the free buffer while the
// write before it may still be out; its figures count once that write has
// succeeded.
//
// A run split at silences notes whether the piece has met sound; a pipe
// piece after the first begins at its first sound, the silence before it
// left out.
bool WriteFrames(EngineState& e, uint32_t p, uint32_t from, uint32_t frames) {
  const RunSettings& s = *e.settings;
  const WavFormat& of = s.OutFormat;
  if (frames == 0) return true;
  const bool drops = DropsSilentPieces(s.nSilenceMode);
  const bool sound_first = drops && s.bPipeOut && e.bOutputPending;
  if (e.bOutputPending && !sound_first && !OpenPendingOutput(e)) return false;
  const bool behind = WriteBehindOn();
  // The spare bytes of the buffer hold the shift.
  uint8_t* const buffer = WriteBehindBuffer(e.outBuffer.data());
  uint8_t* const out = WriteAligned(buffer, WaveHeaderSize(of, &s.OutMeta) + s.nAddSpcHeadBytes +
                                                            e.nFileBytes + e.nOutBytes);
  uint32_t sat_count = e.nSatCount;
  double min_gain_ratio = e.dMinGainRatio;
  double peak = e.nPeak;
  ConvertFrames(e, p, from, frames, out, sat_count, min_gain_ratio, peak);
  e.nOutputFrame += frames;
  if (behind && !FinishWrite(e)) return false;
  e.nSatCount = sat_count;
  e.dMinGainRatio = min_gain_ratio;
  e.nPeak = peak;
  e.trace.Add(out, frames);
  uint32_t first = 0;
  if (drops && !e.bPieceHasSound) {
    const uint32_t sound = FirstSoundFrame(out, frames, of, s.dSoundLevel);
    e.bPieceHasSound = sound < frames;
    if (sound_first) {
      first = sound;
      e.nSkippedBytes += uint64_t{of.nBlockAlign} * sound;
      if (sound < frames) e.nPieceStart = e.nStreamFrames + sound;
    }
  }
  e.nStreamFrames += frames;
  if (first == frames) return true;  // silence before a pipe piece's first sound
  if (sound_first && !OpenPendingOutput(e)) return false;
  uint8_t* const kept = out + static_cast<size_t>(of.nBlockAlign) * first;
  const uint32_t bytes = of.nBlockAlign * (frames - first);
  if (s.bWaveOut) {
    // Counted as written whatever the device makes of it.
    PlaybackWrite(kept, bytes);
    e.nOutBytes += bytes;
    return true;
  }
  if (behind) {
    PostWrite(e.hOut, kept, bytes);
    e.nOutBytes += bytes;  // all of it or the run fails
    return true;
  }
  uint32_t written = 0;
  if (!WriteBlock(e.hOut, kept, bytes, written, false, PipeChildRuns(s), g_Child)) {
    return false;
  }
  e.nOutBytes += written;
  return true;
}

// Once an interrupt has stopped the input and what was read is out (the
// write out done), the process ends by the signal: nothing after the
// conversion runs.
void EndIfInterrupted(EngineState& e) {
  if (!InputStoppedByInterrupt()) return;
  FinishWrite(e);
  EndByArrivedInterrupt();
}

// The switch after a piece; after an interrupt the piece ends here as the
// interrupt leaves it, and so does the run.
bool SwitchOrEnd(EngineState& e, uint32_t p) {
  EndIfInterrupted(e);
  return SwitchOutput(e, p);
}

// The outputs of a rate conversion that work slot p holds: [begin, end) of
// the `total` its block completed, taken from the stage a slot at a time.
struct RatePart {
  uint32_t total = 0, begin = 0, end = 0;
};

// Writes frames [from, to) of work slot p's outputs.
bool WriteOutputs(EngineState& e, uint32_t p, uint32_t from, uint32_t to, RatePart& part) {
  if (!e.rate.On()) return WriteFrames(e, p, from, to - from);
  while (from < to) {
    if (from >= part.end) {
      part.begin = part.end;
      part.end = part.begin + std::min(e.N, part.total - part.begin);
      TakeRateOutputs(e, p, part.end - part.begin);
    }
    const uint32_t end = std::min(to, part.end);
    if (!WriteFrames(e, p, from - part.begin, end - from)) return false;
    from = end;
  }
  return true;
}

// Writes work slot p; each split inside it ends the file there and the
// frames after it begin the next.
bool WriteWorkSlot(EngineState& e, uint32_t p) {
  const uint32_t frames = e.nSlotFrames[p];
  RatePart part;
  part.total = frames;
  uint32_t from = 0;
  for (const uint32_t at : e.splitsInside[p]) {
    if (at > frames) break;
    if (!WriteOutputs(e, p, from, at, part) || !SwitchOrEnd(e, p)) return false;
    from = at;
  }
  e.splitsInside[p].clear();
  return WriteOutputs(e, p, from, frames, part);
}

// After the stream's last frame the rate conversion is flushed with
// silence until the stream has its whole length; both slots are free.
bool FlushRate(EngineState& e) {
  const uint32_t channels = e.settings->OutFormat.nChannels < 2 ? e.settings->OutFormat.nChannels : 2;
  double* const rings[2] = {e.Channels(0), e.Channels(1)};
  const uint32_t p = 0;
  for (uint64_t owed; (owed = e.rate.Owed()) > 0;) {
    const uint32_t silence = static_cast<uint32_t>(std::min<uint64_t>(e.N, e.rate.SilenceNeeded()));
    if (silence == 0) break;
    const uint32_t due = e.rate.Take(rings, p, channels, silence, true);
    e.nSlotFrames[p] = static_cast<uint32_t>(std::min<uint64_t>(due, owed));
    SplitFlushedOutputs(e, p);
    if (!WriteWorkSlot(e, p)) return false;
  }
  e.nSlotFrames[p] = 0;
  return true;
}

// The frames carried over at a switch were converted once more for the new
// file, but in the slot they came from the look-ahead stages of the last step
// had already worked on them (the adaptive filter and the equaliser or
// transform ahead of a FIR write their results that far ahead). Their values
// there are the stream's, so they take the place of the fresh ones, after
// the silence detector and the splitter have seen those: the next block goes
// on as if no file had ended. The frames the silence detector dropped from
// the new slot are left out. The adaptive filter's reference takes them as
// they were first converted too (the automatic offset they had there).
void KeepCarriedFrames(EngineState& e, uint32_t from, uint32_t to, uint32_t frames) {
  // Carried frames [0, before) stayed in place, those from `resume` on moved
  // forward over the dropped ones.
  const DroppedFrames& dropped = e.nDropped[to];
  const uint32_t before = dropped.at < frames ? dropped.at : frames;
  const uint32_t resume = dropped.at + dropped.frames;
  const uint32_t after = frames > resume ? frames - resume : 0;
  auto keep = [&](ChannelBuffer& buffer) {
    const double* const carried = buffer.Slot(from) + e.nSlotFrames[from];
    double* const slot = buffer.Slot(to);
    std::memmove(slot, carried, static_cast<size_t>(before) * sizeof(double));
    std::memmove(slot + before, carried + resume, static_cast<size_t>(after) * sizeof(double));
  };
  for (int c = 0; c < 2; ++c) {
    keep(e.channel[c]);
    if (e.settings->bAdp) keep(e.reference[c]);
  }
}

// After the last block of a segment the fill brings nothing, and the stream
// past the end of the work slot continues at the front of the emptied fill
// slot: what the look-ahead stages of the block before wrote beyond the work
// slot's last frame (the second halves of the transform's frames, the
// adaptive filter's results) moves there with it, so the stages that read on
// past the end find it whatever the block's length (the slot behind a block
// shorter than that reach held it beyond the block's count, where no stage
// looks).
void KeepWrittenAhead(EngineState& e, uint32_t from, uint32_t to) {
  const uint32_t count = e.nSlotFrames[from];
  if (count == 0 || count >= e.N) return;
  for (int c = 0; c < 2; ++c) {
    std::memmove(e.channel[c].Slot(to), e.channel[c].Slot(from) + count,
                 static_cast<size_t>(e.N - count) * sizeof(double));
  }
}

// Whether the frames of slot k come out of the stages as at least one frame
// (the resampler gives none for a frame or two that hold no output position).
bool GivesOutput(const EngineState& e, uint32_t k) {
  const uint32_t frames = e.nSlotFrames[k];
  if (!e.rate.On()) return frames > 0;
  const RatePlan& plan = e.rate.Plan();
  return plan.Available(e.rate.Fed() + frames) > e.rate.Given();
}

// The start of segment i: the slots emptied, the segment's messages, and
// the input at its first byte.
bool StartSegment(EngineState& e, int i) {
  const RunSettings& s = *e.settings;
  e.nSlotFrames[0] = e.nSlotFrames[1] = 0;
  e.bSlotSwitch[0] = e.bSlotSwitch[1] = false;
  e.nDropped[0] = e.nDropped[1] = DroppedFrames();
  e.splitsInside[0].clear();
  e.splitsInside[1].clear();
  e.nRateHeld[0] = e.nRateHeld[1] = 0;
  e.k = 0;
  e.nLastRead = 0;
  e.nOutBytes = 0;
  e.nSkippedBytes = 0;
  StartSegmentStages(e);

  uint64_t length = s.nCutSizeByte[i];
  if (e.bTraining) {
    Message("\n適応フィルタ係数の学習中です。しばらくお待ち下さい\n");
    const uint64_t ten_seconds = 10ull * s.InFormat.nAvgBytesPerSec;
    if (length > ten_seconds) length = ten_seconds;
  } else {
    Message("\n変換を開始します[block %d : %llu byte]\n", i + 1,
            static_cast<unsigned long long>(s.nCutSizeByte[i]));
    Message("出力ファイル -> %s\n", e.out.out_name.c_str());
    ShowSplitTarget(s.OutFormat, e.out.split_index, s.dSplitTime, s.nSplitByteList, &e.run_pass.split_bytes);
  }
  e.nSegmentLeft = length;
  e.nSegmentUnread = length;
  DropReadAhead();
  if (!s.bStdin && !s.bNoSignal &&
      SeekFile(e.hIn, static_cast<int64_t>(s.nCutStartByte[i]), SeekFrom::kStart) < 0) {
    Error("ファイル %s を読み込めません\n", s.szInName.c_str());
    return false;
  }
  return true;
}

// Steps 1-3: the next fill's bytes into the input buffer of fill slot k,
// behind the bytes carried over from work slot p at a switch. input_ended
// is set when a read brought less than the segment still holds.
bool FetchFill(EngineState& e, uint32_t k, uint32_t p, bool& input_ended) {
  const RunSettings& s = *e.settings;
  const uint32_t in_align = s.InFormat.nBlockAlign;
  const bool to_end = ReadsToTheEnd(s);
  // Whole frames: the block of a 24-bit input is not a power of two.
  const uint32_t buffer_size = e.N * in_align;
  // 1-2. Input bytes waiting in the work slot, and the fill size.
  e.nPrevBytes = in_align * e.nSlotFrames[p];
  // The bytes written measure the input taken only at the input's rate: a
  // conversion upwards writes more than it reads and would end the segment
  // early. It takes whole buffers, the read bounded by the segment's unread
  // bytes below.
  const uint32_t fill = FillSize(to_end || e.rate.On(), buffer_size, e.nSegmentLeft, 1,
                                 SameFramesIn(e.nOutBytes + e.nSkippedBytes, s.OutFormat, s.InFormat),
                                 e.nPrevBytes);
  // 3. At a switch the bytes of the last fill beyond the shortened work slot
  // open the next file: they move to the front and are converted again.
  // Frames the silence detector dropped from the slot lie before the split
  // point too.
  uint32_t carried = 0;
  const uint32_t kept = in_align * (e.nDropped[p].frames + e.nSlotFrames[p]);
  if (e.bSlotSwitch[p] && e.nLastRead > kept) {
    carried = e.nLastRead - kept;
    std::memcpy(e.inBuffer[k].data(), e.inBuffer[p].data() + kept, carried);
  }
  // With the automatic offset the carried frames make a fill of their own
  // (its running mean goes by fills), when they hold all that the
  // look-ahead stages of the work slot read past its end.
  const bool alone = s.bAutoOffset && carried / in_align >= e.offsets.reach;
  const uint32_t want = FetchSize(to_end, fill, carried, alone, e.nSegmentUnread);
  uint32_t got = 0;
  if (s.bNoSignal) {
    // The generated input ends at an interrupt as a read one does.
    got = InputStoppedByInterrupt() ? 0 : want;
    FillSilence(e.inBuffer[k].data() + carried, got, s.InFormat);
  } else if (!ReadInput(e, e.inBuffer[k], carried, want, got,
                        to_end ? buffer_size
                               : std::min<uint64_t>(buffer_size, e.nSegmentUnread - want))) {
    return false;
  }
  if (got < want) input_ended = true;
  e.nSegmentUnread = e.nSegmentUnread > got ? e.nSegmentUnread - got : 0;
  e.nLastRead = carried + got;
  e.nCarriedFrames = carried / in_align;
  return true;
}

// Steps 4-5: the fill into slot k, then the stages on fresh samples.
bool ConvertFill(EngineState& e, uint32_t k, uint32_t p) {
  const RunSettings& s = *e.settings;
  if (e.bMedianOnPcm) {
    // The median takes the bytes as read: no channel buffer is filled.
    e.nSlotFrames[k] = std::min(e.nLastRead / s.InFormat.nBlockAlign, e.N);
    return RunGroupA(e, k);
  }
  double* const chans[2] = {e.Channels(0), e.Channels(1)};
  PcmToChannels(e.inBuffer[k].data(), chans, e.nLastRead, s.InFormat, k, e.N, e.nSlotFrames);
  if (!RunGroupA(e, k)) return false;
  if (e.nCarriedFrames > 0) {
    KeepCarriedFrames(e, p, k, e.nCarriedFrames);
  } else if (e.nLastRead == 0) {
    KeepWrittenAhead(e, p, k);
  }
  return true;
}

// Steps 6-10: work slot p through the stages, converted, written, and its
// progress line.
bool WorkOnSlot(EngineState& e, uint32_t p) {
  const RunSettings& s = *e.settings;
  RunGroupB(e, p, e.bTraining);
  if (e.bTraining) {
    e.nOutBytes += static_cast<uint64_t>(s.OutFormat.nBlockAlign) * e.nSlotFrames[p];
  } else if (!WriteWorkSlot(e, p)) {
    return false;
  }
  if (s.bShowProgress) {
    if (HoldProgressLine()) {
      e.heldProgress = FiguresNow(e);
    } else {
      Progress(e, FiguresNow(e));
    }
  }
  return true;
}

// Step 11: the output switch after a marked slot. The training pass writes
// no file, but its pieces end all the same, so the frames carried over are
// taken once, as in the real pass. The next piece begins at once when the
// fill slot k holds frames for it, else with its first frame.
bool SwitchAfterSlot(EngineState& e, uint32_t k, uint32_t p) {
  if (!e.bSlotSwitch[p]) return true;
  if (e.bTraining) {
    EndPieceInTraining(e, p);
    return true;
  }
  if (!SwitchOrEnd(e, p)) return false;
  // A pipe piece of a run split at silences waits for its first sound.
  const RunSettings& s = *e.settings;
  if (s.bPipeOut && DropsSilentPieces(s.nSilenceMode)) return true;
  return !e.bOutputPending || !GivesOutput(e, k) || OpenPendingOutput(e);
}

// One segment: block i of the cutting list, or the training pass over at most
// ten seconds of it. Each step reads the fill slot and works on the slot
// read a step earlier.
bool RunSegmentBlocks(EngineState& e, int i) {
  if (!StartSegment(e, i)) return false;
  bool input_ended = false;
  for (;;) {
    const uint32_t k = e.k;
    const uint32_t p = 1 - k;
    if (!FetchFill(e, k, p, input_ended) || !ConvertFill(e, k, p)) return false;
    if (e.nSlotFrames[p] != 0 && !WorkOnSlot(e, p)) return false;
    if (!SwitchAfterSlot(e, k, p)) return false;
    // 12. Next step, or the end of the segment.
    if (e.nSlotFrames[0] == 0 && e.nSlotFrames[1] == 0 && e.nLastRead == 0) break;
    e.k = p;
  }
  // The stream ends with the last segment (or where an interrupt ends it).
  const bool last = i + 1 >= e.settings->nCutBlocks || i + 1 >= kMaxCutBlocks ||
                    InputStoppedByInterrupt();
  if (e.rate.On() && last && !e.bTraining && !FlushRate(e)) return false;
  DropReadAhead();
  if (!FinishWrite(e)) return false;
  if (!e.bTraining) {
    e.nFileBytes += e.nOutBytes;
    // An endless input is read to its end, whatever its header said.
    if (input_ended && !e.settings->bEndless) e.nInputMissing += e.nSegmentUnread;
  }
  return true;
}

// A segment that ended early leaves no write out behind it. One that an
// interrupt ended ends the run.
bool RunSegment(EngineState& e, int i) {
  if (RunSegmentBlocks(e, i)) {
    EndIfInterrupted(e);
    return true;
  }
  DropReadAhead();
  DropHeldProgressLine();
  FinishWrite(e);
  EndIfInterrupted(e);
  return false;
}

}  // namespace

int FilterEngine(const RunSettings& s, RunResult& run_result) {
  EngineState e;
  e.settings = &s;
  e.out = FirstOutput(s);
  e.run_pass.split_bytes = s.nSplitBytes;
  const SetUpOutcome outcome = SetUp(e);
  if (outcome == SetUpOutcome::kFailed) e.result = 0;

  if (outcome == SetUpOutcome::kConvert) {
    // An interrupt in the blocks lets them put out what was read.
    KeepDataInHandOnInterrupt();
    bool ok = true;
    for (int i = 0; ok && i < s.nCutBlocks && i < kMaxCutBlocks;) {
      const bool training = e.bTraining;
      if (training) {
        // The training pass runs all of group A, on a copy of the run's pass
        // state: what the silence detector, the splitter and the file mixing
        // did in it must not count in the real pass (a head cut taken as
        // done, a split already advanced, the mixing file read on past the
        // start); the adaptive coefficients and the tone counters carry over.
        e.training_pass = e.run_pass;
        ok = RunSegment(e, i);
        e.training_pass.reset();
        e.bTraining = false;  // the same block again, now for real
      } else {
        ok = RunSegment(e, i);
        ++i;
      }
    }
    EndKeepingDataInHand();
    if (!ok || !CompleteRun(e)) e.result = 0;
  }
  const int result = CleanUp(e);
  run_result.sat_count = e.nSatCount;
  run_result.min_gain_ratio = e.dMinGainRatio;
  run_result.wrote_output = outcome == SetUpOutcome::kConvert && result == 1;
  return result;
}

}  // namespace sondrix
