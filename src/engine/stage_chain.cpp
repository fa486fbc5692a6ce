#include "engine/stage_chain.h"

#include <algorithm>
#include <string>

#include "engine/engine_state.h"
#include "engine/fir_stage.h"
#include "engine/sample_conversion.h"
#include "engine/stage_reports.h"
#include "filters/adaptive.h"
#include "filters/compressor.h"
#include "filters/equaliser.h"
#include "filters/fir.h"
#include "filters/iir.h"
#include "filters/median.h"
#include "filters/simple_stages.h"
#include "filters/transform.h"
#include "segment/silence.h"
#include "segment/split.h"
#include "platform/message.h"
#include "settings/run_settings.h"
#include "settings/stage_table.h"
#include "wav/input_source.h"
#include "wav/mix_file.h"

namespace sondrix {

bool SetUpStages(EngineState& e) {
  const RunSettings& s = *e.settings;
  StageData& d = e.stages;

  // -dyn: the three levels in units of the output's full scale.
  if (StageSetUp(Stage::kCompressor, s)) {
    const double scale = CompressorScale(s.OutFormat);
    d.dDynX = s.dDynX * scale;
    d.dDynY = s.dDynY * scale;
    d.dDynMax = s.dDynMax * scale;
  }

  // --- FIR filter (-lpf -hpf -bpf -bsf).
  if (StageSetUp(Stage::kFir, s)) {
    d.fir.assign(static_cast<size_t>(s.nFirLength) + 64, Complex{});
    DesignError error = DesignError::kNone;
    if (!DesignFir(s.nFilterType, d.fir.data(), static_cast<uint32_t>(s.nFirLength),
                   static_cast<double>(s.InFormat.nSamplesPerSec),
                   static_cast<uint32_t>(s.nAttenuation), static_cast<uint32_t>(s.nCutoffLow),
                   static_cast<uint32_t>(s.nCutoff), error)) {
      Error("%s\n", DesignErrorText(error));
      return false;
    }
  }

  // --- IIR filter and de-emphasis (-iir_lpf -iir_hpf -iir_bpf -demp).
  if (StageSetUp(Stage::kIir, s)) {
    d.nIirOrder = s.nFilterType == kIirDeemphasis ? 1 : 2;
    d.iirA.assign(static_cast<size_t>(d.nIirOrder) + 129, 0.0);
    d.iirB.assign(static_cast<size_t>(d.nIirOrder) + 129, 0.0);
    const double fs = static_cast<double>(s.InFormat.nSamplesPerSec);
    if (s.nFilterType == kIirDeemphasis) {
      DesignDeemphasis(d.iirA.data(), d.iirB.data(), fs);
    } else {
      DesignIir(d.iirA.data(), d.iirB.data(), static_cast<uint32_t>(s.nCutoffLow),
                static_cast<uint32_t>(s.nCutoff), fs, s.nFilterType);
    }
    PrintIirCoefficients(d.iirA.data(), d.iirB.data(), d.nIirOrder);
  }

  // --- Adaptive filter (-adp): zeroed coefficients per channel, the step table.
  if (StageSetUp(Stage::kAdaptive, s)) {
    for (auto& c : d.adaptive) c.assign(static_cast<size_t>(s.nAdpLength) + 64, Complex{});
    d.adaptiveStep.assign(static_cast<size_t>(s.nAdpLength) + 64, 0.0);
    AdaptiveStepWindow(d.adaptiveStep.data(), static_cast<uint32_t>(s.nAdpLength), 150,
                       s.OutFormat.wBitsPerSample);
  }

  // --- Transform filter (-mdct -dwt -fft).
  if (StageSetUp(Stage::kTransform, s)) {
    TransformSetup(e.stages.transform, static_cast<uint32_t>(s.nTfLength), s.OutFormat.nChannels,
                   s.nTfType);
  }

  // --- Median filter (-med): per output channel a window of nMedLength, MedianInit.
  if (StageSetUp(Stage::kMedian, s)) {
    for (auto& w : d.median) {
      w.assign(static_cast<size_t>(s.nMedLength) + 64, MedianEntry{0.0, 0});
      MedianInit(w.data(), static_cast<uint32_t>(s.nMedLength));
    }
  }

  // --- Graphic equaliser (-eq).
  if (StageSetUp(Stage::kEqualiser, s)) {
    d.equaliser.assign(static_cast<size_t>(s.nEqLength) + 64, Complex{});
    DesignError error = DesignError::kNone;
    if (!DesignEqualiser(d.equaliser.data(), static_cast<uint32_t>(s.nEqLength), s.nEqBands,
                         s.dEqLevel, s.bEqLog, error)) {
      Error("%s\n", DesignErrorText(error));
      return false;
    }
  }

  // --- Rate conversion (-rsmp, -rate): -rsmp prints its own message on failure.
  if (!e.rate.SetUp(s, e.N)) return false;

  // --- Compressor (-dyn): nothing beyond the scaling above.

  // --- The simple stages (-ofs -autoofs -mix -addsin -phinv) need no set-up.

  // --- Silence detection and splitting keep their state in their own module.
  return true;
}

bool MedianWorksOnPcm(const RunSettings& s) {
  const WavFormat& in = s.InFormat;
  const WavFormat& out = s.OutFormat;
  const bool kept = out.nChannels == in.nChannels && SameSampleFormat(out, in) &&
                    out.nBlockAlign == in.nBlockAlign;
  bool others = false;  // another stage that changes samples (a volume too)
  for (const StageInfo& info : Stages()) {
    if (info.stage != Stage::kMedian && info.changes_samples && info.on(s)) others = true;
  }
  return StageOn(Stage::kMedian, s) && s.nMedLength >= 3 &&
         s.nMedLength <= static_cast<int32_t>(kPcmMedianMaxLength) && !others && PackedPcm(in) &&
         kept;
}

bool WriteCharacteristicFiles(EngineState& e) {
  const RunSettings& s = *e.settings;
  const StageInfo* first = FirstResponseFileStage(s);
  if (first == nullptr) return false;
  // Its files go into szCurDir.
  switch (first->stage) {
    case Stage::kFir:  // -firout
      PutOutResponse(FirResponse(ResponsePrefix(s.szCurDir), e.stages.fir.data(),
                                 static_cast<uint32_t>(s.nFirLength), s.OutFormat));
      break;
    case Stage::kIir:  // -iirout
      PutOutResponse(IirResponse(ResponsePrefix(s.szCurDir), e.stages.iirA.data(),
                                 e.stages.iirB.data(), e.stages.nIirOrder,
                                 static_cast<double>(s.OutFormat.nSamplesPerSec)));
      break;
    case Stage::kEqualiser:  // -eqout
      PutOutResponse(EqResponse(ResponsePrefix(s.szCurDir), e.stages.equaliser.data(),
                                static_cast<uint32_t>(s.nEqLength), s.OutFormat));
      break;
    case Stage::kCompressor:  // -dynout
      PutOutResponse(DynamicsCurve(s.szCurDir, CompressorFullScale(s.OutFormat), e.stages.dDynX,
                                   e.stages.dDynY, e.stages.dDynMax));
      break;
    default:
      return false;
  }
  return true;
}

void ResetStages(EngineState& e) {
  const RunSettings& s = *e.settings;
  // --- -adp: the coefficients start from zero (bTraining is set by the engine).
  if (StageSetUp(Stage::kAdaptive, s)) {
    for (auto& c : e.stages.adaptive) std::fill(c.begin(), c.end(), Complex{});
  }
  // --- -med: zero and MedianInit the windows again (or silence before the
  // PCM the median works on).
  if (e.bMedianOnPcm) {
    e.stages.medianPcmHistory.assign(
        PcmMedianHistoryBytes(s.InFormat.nChannels, s.InFormat.wBitsPerSample,
                              static_cast<uint32_t>(s.nMedLength)),
        s.InFormat.wBitsPerSample == 8 ? 0x80 : 0x00);
  } else if (StageSetUp(Stage::kMedian, s)) {
    for (auto& w : e.stages.median) {
      std::fill(w.begin(), w.end(), MedianEntry{0.0, 0});
      MedianInit(w.data(), static_cast<uint32_t>(s.nMedLength));
    }
  }
  // --- -mdct/-dwt/-fft.
  if (StageSetUp(Stage::kTransform, s)) TransformReset(e.stages.transform);
  // --- -addsin: the tone counters.
  e.stages.tones = ToneCounters();
  // --- -autoofs: its running statistics start afresh.
  e.stages.autoOffset = AutoOffsetState();
  // --- -rsmp, -rate.
  e.rate.Reset();
  e.Pass().silence = SilenceState();
}

void StartSegmentStages(EngineState& e) {
  // --- -mdct/-dwt/-fft: frames and overlap stores.
  if (StageSetUp(Stage::kTransform, *e.settings)) TransformReset(e.stages.transform);
}

namespace {

// Whether a short block inside the stream would change what the look-ahead
// stages give. The transform works in hops of half its frame and reads up to
// a hop past the frontier of the stage ahead of it (the adaptive filter or
// the equaliser) unless a block holds whole hops: at a block cut short by a
// split it would read, and overwrite, frames that stage has not reached.
bool ShortBlockBreaksChain(const RunSettings& s) {
  return StageOn(Stage::kTransform, s) && s.nTfType == kTfMdct &&
         (StageOn(Stage::kEqualiser, s) || StageOn(Stage::kAdaptive, s));
}

// At a split the frames after the split point are carried into the next fill
// and the slot is cut short there, unless that would change the stream:
// - With the automatic offset, whose running mean goes by fills, the carried
//   frames make a fill of their own (the later fills then lie where they lie
//   without the split); when they are fewer than the look-ahead stages of the
//   slot read past its end, that fill would be too short for them.
// - A transform behind another look-ahead stage must meet the blocks it
//   meets without the split.
// The slot then keeps all its frames and the file ends inside it when it is
// written, as do the later pieces that end within the slot's frames.
// The pieces that end among `total` frames of slot k from points.back() on
// (from the slot's start when there is none yet): each check begins where
// the piece before ended, the first with the bytes the current piece holds.
// The numbers of the pieces count from first_index; `fed` frames went into
// the resampler before the slot's first.
void AddSplitPoints(EngineState& e, SplitInputs next, uint32_t k, uint32_t total, int first_index,
                    uint64_t fed, std::vector<uint32_t>& points) {
  next.pending_frames = 0;
  next.pending_after_split = 0;
  next.pending_splits = 0;
  next.held_by_work_slot = 0;
  for (;;) {
    const uint32_t at = points.empty() ? 0 : points.back();
    if (!points.empty()) next.out_bytes = 0;
    next.split_index = first_index + static_cast<int>(points.size());
    next.resampled_in = fed + at;
    next.resampled_given = next.rate.Available(next.resampled_in);
    uint32_t frames[2] = {0, 0};
    frames[k] = total - at;
    bool marks[2] = {false, false};
    SplitCheck(next, static_cast<int>(k), frames, &e.Pass().split_bytes, marks);
    if (!marks[k] || (frames[k] == 0 && !points.empty())) break;
    points.push_back(at + frames[k]);
  }
}

void KeepSplitSlotWhole(EngineState& e, uint32_t k, uint32_t stream_frames,
                        const SplitInputs& in) {
  const RunSettings& s = *e.settings;
  std::vector<uint32_t>& points = e.splitsInside[k];
  points.clear();
  if (s.nSilenceMode != 0 || !e.bSlotSwitch[k]) return;
  const uint32_t kept = e.nSlotFrames[k];
  if (kept >= stream_frames) return;
  const bool short_fill = s.bAutoOffset && stream_frames - kept < e.offsets.reach;
  if (!short_fill && !ShortBlockBreaksChain(s)) return;
  e.nRateHeld[k] = 0;  // the slot is not cut
  const int earlier = PiecesEndingInWorkSlot(in, e.bSlotSwitch[1 - k]);
  points.push_back(kept);
  AddSplitPoints(e, in, k, stream_frames, in.split_index + earlier,
                 in.resampled_in + in.pending_frames, points);
  e.nSlotFrames[k] = stream_frames;
}

}  // namespace

namespace {

// A stage of group A on the input's channels of fill slot k.
void RunInputStage(Stage stage, EngineState& e, uint32_t k) {
  const RunSettings& s = *e.settings;
  const uint32_t N = e.N;
  double* const buffers[2] = {e.Channels(0), e.Channels(1)};
  const uint32_t converted = e.nSlotFrames[k];
  const uint32_t in_channels = s.InFormat.nChannels < 2 ? s.InFormat.nChannels : 2;
  switch (stage) {
    case Stage::kOffset:
      // It runs before the mix-down, so with -mix the right channel's offset
      // must be applied before it is mixed in.
      for (uint32_t c = 0; c < in_channels; ++c) {
        AddOffset(e.Block(c, k, e.nSlotFrames[k]), c == 0 ? s.nOffsetLeft : s.nOffsetRight);
      }
      break;
    case Stage::kAutoOffset: {
      // Frames carried over a switch entered the running mean in the fill
      // they came from: they get its correction again, and only the frames
      // read behind them are new to it.
      const BlockView blocks[2] = {e.Block(0, k, converted), e.Block(1, k, converted)};
      AutoOffset(std::span(blocks, in_channels), std::min(e.nCarriedFrames, converted), s.OutFormat,
                 e.stages.autoOffset);
      break;
    }
    case Stage::kSilence: {
      // May lower the slot's frames, drop some from inside it and mark it for
      // a switch.
      SilenceSettings ss;
      ss.nSilenceMode = s.nSilenceMode;
      ss.nSilenceFrames = s.nSilenceFrames;
      ss.nModeSwitchTime = static_cast<uint32_t>(s.nModeSwitchTime);
      ss.nStopTime = static_cast<uint32_t>(s.nStopTime);
      ss.nSuspendTime = static_cast<uint32_t>(s.nSuspendTime);
      ss.dSoundLevel = s.dSoundLevel;
      ss.dSilenceLevel = s.dSilenceLevel;
      // The training pass is undone afterwards; a stop sent to the recorder
      // could not be, so none is sent in it.
      ss.hTarvokWnd = e.bTraining ? 0 : s.hTarvokWnd;
      SilenceDetect(e.Pass().silence, buffers, s.InFormat.nChannels < 2 ? 1 : 2, &e.nSlotFrames[k],
                    static_cast<int>(k), N, e.bSlotSwitch, ss, &e.nDropped[k]);
      if (e.bSlotSwitch[k]) e.slotEnd[k] = PieceEnd::kSilence;
      break;
    }
    default:
      break;  // not on the input's channels
  }
}

// A stage of group A on the stream_frames frames of fill slot k that stay in
// the stream. False (message printed) when it fails.
bool RunFillStage(Stage stage, EngineState& e, uint32_t k, uint32_t stream_frames) {
  const RunSettings& s = *e.settings;
  const uint32_t N = e.N;
  const uint32_t channels = s.OutFormat.nChannels < 2 ? s.OutFormat.nChannels : 2;
  switch (stage) {
    case Stage::kMix:
      MixLeftRight(e.Block(0, k, stream_frames), e.Block(1, k, stream_frames), s.nMixLevel);
      break;
    case Stage::kMixFile:
    {
      std::string error;
      if (e.mix_file.Block(&e.Pass().mix_at, e.Channels(0), e.Channels(1), k * N, stream_frames,
                           s.dMixFileLevel1, s.dMixFileLevel2, s.OutFormat, error)) {
        break;
      }
      ReportReadFailure(error);
      return false;
    }
    case Stage::kSines:
      // Per output channel. The tones join the samples at the input's rate
      // (before any resampling), so they are laid out at that rate: at the
      // output's rate a 1000 Hz tone would come out of -rsmp at 1088 Hz.
      for (uint32_t c = 0; c < channels; ++c) {
        AddSines(e.stages.tones, e.Block(c, k, stream_frames), s.InFormat.nSamplesPerSec,
                 static_cast<int>(c), s.nSines, s.nSineFreq, s.nSineDb, s.nSinePhase);
      }
      break;
    case Stage::kSplit: {
      // Only when the last fill brought bytes; a file begun by a split starts
      // the silence detector afresh.
      if (e.nLastRead == 0) break;
      // Kept across fills: the name is copied into storage it already has, so
      // no block allocates.
      SplitInputs& in = e.stages.split;
      in.out_format = s.OutFormat;
      // The piece so far: also what earlier cut blocks gave it.
      in.out_bytes = e.nFileBytes + e.nOutBytes;
      in.pending_frames = e.nSlotFrames[1 - k];
      const std::vector<uint32_t>& inside = e.splitsInside[1 - k];
      in.pending_after_split = inside.empty() ? 0 : in.pending_frames - inside.back();
      in.pending_splits = static_cast<uint32_t>(inside.size());
      in.resampled = e.rate.On();
      in.resampled_in = e.rate.Fed();
      in.rate = e.rate.Plan();
      in.resampled_given = e.rate.Given();
      in.held_by_work_slot = e.bSlotSwitch[1 - k] ? e.nRateHeld[1 - k] : 0;
      in.out_file_name = e.out.out_file_name;
      in.split_index = e.out.split_index;
      in.pipe_out = s.bPipeOut;
      in.real_size = s.bSplitRealSize;
      in.split_time = s.dSplitTime;
      in.split_byte_list = s.nSplitByteList;
      const bool marked = e.bSlotSwitch[k];
      e.nRateHeld[k] = 0;
      SplitCheck(in, static_cast<int>(k), e.nSlotFrames, &e.Pass().split_bytes, e.bSlotSwitch,
                 &e.nRateHeld[k]);
      if (e.bSlotSwitch[k] && !marked) {
        e.slotEnd[k] = SplitKind(s.nSplitTimeCount, s.nSplitByteCount, s.dSplitTime[0]);
      }
      if (e.bSlotSwitch[k]) e.Pass().silence = SilenceState();
      KeepSplitSlotWhole(e, k, stream_frames, in);
      break;
    }
    default:
      break;  // not on the fill slot's stream
  }
  return true;
}

}  // namespace

bool RunGroupA(EngineState& e, uint32_t k) {
  const RunSettings& s = *e.settings;
  const uint32_t N = e.N;
  const uint32_t channels = s.OutFormat.nChannels < 2 ? s.OutFormat.nChannels : 2;
  const uint32_t converted = e.nSlotFrames[k];

  e.nDropped[k] = DroppedFrames();
  e.slotEnd[k] = PieceEnd::kEndOfInput;
  for (const StageInfo& info : Stages()) {
    if (info.place == StagePlace::kInputChannels && info.on(s)) RunInputStage(info.stage, e, k);
  }
  // The frames that stay in the stream: those of the slot and, when it ends
  // a file, also those after the split, which open the next file. The
  // look-ahead stages of the work slot read on into them, so they get the
  // same stages as the frames before; the mixing file and the tones are set
  // back to the split point afterwards (below), as the frames after it are
  // converted once more for the next file.
  const uint32_t stream_frames =
      e.bSlotSwitch[k] ? converted - e.nDropped[k].frames : e.nSlotFrames[k];
  const uint32_t mixed_frames = stream_frames;
  const bool mix_file = StageOn(Stage::kMixFile, s);
  const int64_t mix_file_at = mix_file ? e.Pass().mix_at : -1;

  for (const StageInfo& info : Stages()) {
    if (info.place != StagePlace::kFillSlot || !info.on(s)) continue;
    if (!RunFillStage(info.stage, e, k, stream_frames)) return false;
  }
  // The frames cut off by a split, of the silence detector or the splitter,
  // are read and converted again for the next file: the mixing file and the
  // tones must meet them where they left off, not run on past them.
  if (e.bSlotSwitch[k] && e.nSlotFrames[k] < mixed_frames) {
    const uint32_t cut = mixed_frames - e.nSlotFrames[k];
    if (mix_file && mix_file_at >= 0) {
      const int64_t kept_at = mix_file_at + e.nSlotFrames[k];
      int64_t& now_at = e.Pass().mix_at;
      if (kept_at < now_at) now_at = kept_at;
    }
    if (StageOn(Stage::kSines, s)) {
      for (uint32_t c = 0; c < channels; ++c) RewindSines(e.stages.tones, static_cast<int>(c), cut);
    }
  }

  // The adaptive filter keeps the unfiltered block of channels 0 and 1.
  if (StageOn(Stage::kAdaptive, s)) {
    for (int c = 0; c < 2; ++c) {
      double* ref = e.reference[c].Slot(k);
      const double* src = e.channel[c].Slot(k);
      for (uint32_t j = 0; j < N; ++j) ref[j] = 0.0;
      for (uint32_t j = 0; j < stream_frames; ++j) ref[j] = src[j];
    }
  }
  return true;
}

namespace {

void FirFilterWorkSlot(EngineState& e, uint32_t p, uint32_t channels, const Complex* coefficients,
                       uint32_t n, uint32_t offset) {
  const BlockView blocks[2] = {e.Block(0, p, e.nSlotFrames[p]), e.Block(1, p, e.nSlotFrames[p])};
  FirFilterChannels(e.slices, blocks, channels, coefficients, n, offset);
}

// One stage of group B on work slot p.
void RunWorkStage(Stage stage, EngineState& e, uint32_t p) {
  const RunSettings& s = *e.settings;
  const StageOffsets& off = e.offsets;
  const uint32_t channels = s.OutFormat.nChannels < 2 ? s.OutFormat.nChannels : 2;
  switch (stage) {
    case Stage::kAdaptive:  // offset off.adaptive
      for (uint32_t c = 0; c < channels; ++c) {
        AdaptiveFilterBlock(e.Block(c, p, e.nSlotFrames[p]), e.reference[c].data(),
                            e.stages.adaptive[c].data(), static_cast<uint32_t>(s.nAdpLength),
                            e.stages.adaptiveStep.data(), static_cast<uint32_t>(s.nAdpLate),
                            off.adaptive);
      }
      break;
    case Stage::kEqualiser:  // offset off.equaliser
      FirFilterWorkSlot(e, p, channels, e.stages.equaliser.data(),
                        static_cast<uint32_t>(s.nEqLength), off.equaliser);
      break;
    case Stage::kTransform:  // offset off.transform
      for (uint32_t c = 0; c < channels; ++c) {
        TransformFilterBlock(e.stages.transform, e.Block(c, p, e.nSlotFrames[p]), off.transform,
                             static_cast<uint32_t>(s.nTfLength), s.dTfThreshold, s.dTfLevel,
                             s.dTfUpper, static_cast<int>(c), s.nTfType);
      }
      break;
    case Stage::kFir:  // offset off.fir (0)
      FirFilterWorkSlot(e, p, channels, e.stages.fir.data(), static_cast<uint32_t>(s.nFirLength),
                        off.fir);
      break;
    case Stage::kIir:
      for (uint32_t c = 0; c < channels; ++c) {
        IirFilterBlock(e.stages.iir, e.Block(c, p, e.nSlotFrames[p]), e.stages.iirA.data(),
                       e.stages.iirB.data(), e.stages.nIirOrder, static_cast<int>(c));
      }
      break;
    case Stage::kMedian:
      // On the PCM bytes instead, as they are written, when it is alone.
      if (e.bMedianOnPcm) break;
      for (uint32_t c = 0; c < channels; ++c) {
        MedianFilterBlock(e.Block(c, p, e.nSlotFrames[p]), static_cast<uint32_t>(s.nMedLength),
                          e.stages.median[c].data());
      }
      break;
    case Stage::kPhaseInvert:
      for (uint32_t c = 0; c < channels; ++c) {
        InvertPhase(e.Block(c, p, e.nSlotFrames[p]));
      }
      break;
    case Stage::kResampler: {
      // -rsmp, -rate: the stage takes the block, and the block then holds
      // the count of outputs it completes. They come out of the stage in
      // parts of at most a slot as they are written (TakeRateOutputs), each
      // then through the compressor.
      // Outputs held back from a piece's end come first; those this block
      // completes beyond its own piece's end wait for the next.
      const RatePlan& plan = e.rate.Plan();
      const uint64_t fed = e.rate.Fed();
      for (uint32_t& at : e.splitsInside[p]) {
        at = static_cast<uint32_t>(plan.Available(fed + at) - e.rate.Given());
      }
      double* const rings[2] = {e.Channels(0), e.Channels(1)};
      const uint32_t due = e.rate.Take(rings, p, channels, e.nSlotFrames[p]);
      e.nSlotFrames[p] = due - std::min(due, e.nRateHeld[p]);
      e.nRateHeld[p] = 0;
      break;
    }
    case Stage::kCompressor:  // after every other stage
      if (!e.rate.On()) RunCompressor(e, p, e.nSlotFrames[p]);
      break;
    default:
      break;  // not on the work slot
  }
}

}  // namespace

void RunGroupB(EngineState& e, uint32_t p, bool training) {
  const RunSettings& s = *e.settings;
  // The training pass runs the adaptive filter alone.
  if (training) {
    if (StageOn(Stage::kAdaptive, s)) RunWorkStage(Stage::kAdaptive, e, p);
    return;
  }
  for (const StageInfo& info : Stages()) {
    const bool work = info.place == StagePlace::kWorkSlot || info.place == StagePlace::kFillAndWork;
    if (work && info.on(s)) RunWorkStage(info.stage, e, p);
  }
}

void RunCompressor(EngineState& e, uint32_t p, uint32_t count) {
  const RunSettings& s = *e.settings;
  if (!StageOn(Stage::kCompressor, s)) return;
  const uint32_t channels = s.OutFormat.nChannels < 2 ? s.OutFormat.nChannels : 2;
  for (uint32_t c = 0; c < channels; ++c) {
    ApplyCompressor(e.Block(c, p, count), s.OutFormat, e.stages.dDynX, e.stages.dDynY,
                    e.stages.dDynMax);
  }
}

void SplitFlushedOutputs(EngineState& e, uint32_t p) {
  const RunSettings& s = *e.settings;
  e.splitsInside[p].clear();
  // Sizes and times only: the splitter's inputs as the last fill left them.
  if (!StageOn(Stage::kSplit, s) || s.nSilenceMode != 0 || (s.bPipeOut && s.bSplitRealSize)) return;
  SplitInputs in = e.stages.split;
  if (in.split_time == nullptr) return;  // no fill has been checked
  in.out_format = s.OutFormat;
  in.out_bytes = e.nFileBytes + e.nOutBytes;
  in.resampled = false;  // the outputs themselves
  AddSplitPoints(e, in, p, e.nSlotFrames[p], e.out.split_index, 0, e.splitsInside[p]);
}

void TakeRateOutputs(EngineState& e, uint32_t p, uint32_t count) {
  const WavFormat& of = e.settings->OutFormat;
  double* const rings[2] = {e.Channels(0), e.Channels(1)};
  e.rate.Give(rings, p, of.nChannels < 2 ? of.nChannels : 2, count);
  RunCompressor(e, p, count);
}

void FinishStages(EngineState& e) {
  const RunSettings& s = *e.settings;
  // --- -adpout with -adp.
  if (StageFileAsked(Stage::kAdaptive, s)) {
    PutOutResponse(AdaptiveResponse(s.szCurDir, e.stages.adaptive[0].data(),
                                    e.stages.adaptive[1].data(),
                                    static_cast<uint32_t>(s.nAdpLength), s.OutFormat));
  }
}

void ReleaseStages(EngineState& e) {
  e.stages.transform = TransformState();  // its frames and tables go now, not with the run
  e.rate.Release();
  e.mix_file.Close();
}

}  // namespace sondrix
