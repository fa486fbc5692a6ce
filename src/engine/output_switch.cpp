#include "engine/output_switch.h"

#include <cmath>

#include "engine/copy_engine.h"
#include "levels/fades.h"
#include "levels/limiter.h"
#include "output/child_process.h"
#include "output/encoder_flags.h"
#include "output/output_sink.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/signals.h"
#include "rates/resample_frames.h"
#include "segment/silent_piece.h"
#include "segment/split.h"
#include "settings/output_guard.h"
#include "settings/run_settings.h"
#include "settings/settings_text.h"
#include "settings/templates.h"
#include "wav/data_length.h"
#include "wav/unfinished_output.h"
#include "wav/wave_finish.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

uint64_t SaturatingSub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// Closes the output unless it is our own standard output, which a later file
// of a split run still needs (closing it would lose everything after).
void CloseOutput(EngineState& e) {
  if (e.hOut != StdoutHandle()) CloseOutputHandle(e.hOut);
  e.hOut = kNoFile;
}

// The next output's name, and the commands expanded against it again; a
// name that would overwrite a file the run keeps is refused.
// The template inputs of the current output, for codes that refer to file.
TemplateInputs CursorInputs(const RunSettings& s, const OutputCursor& out,
                            const std::string& file) {
  TemplateInputs in = RunTemplateInputs(s, file);
  in.time = out.start_time;
  return in;
}

bool NameNextOutput(EngineState& e) {
  const RunSettings& s = *e.settings;
  OutputCursor& out = e.out;
  out.start_time = GetLocalTimeNow();
  ++out.split_index;
  std::string name;
  if (!MakeOutputName(s.szOutArg, out.split_index, name)) return false;
  if (!ExpandTemplate(out.out_name, name, CursorInputs(s, out, name), false)) return false;
  out.out_file_name = out.out_name;
  if (s.bExec && !ExpandTemplate(out.exec_cmd, s.szExecTemplate,
                                 CursorInputs(s, out, out.out_name), false, &out.exec_args)) {
    return false;
  }
  if (s.bPipeOut) {
    if (!ExpandTemplate(out.pipe_cmd, s.szPipeTemplate, CursorInputs(s, out, out.out_name), true,
                        &out.pipe_args)) {
      return false;
    }
    out.out_name = "stdout";
  }
  return ClaimCurrentOutput(s, out.claims, out.out_file_name);
}

// The bytes of the piece ending here leave what the segment has to give,
// and so does the silence left out before it.
void LeaveSegment(EngineState& e) {
  const RunSettings& s = *e.settings;
  e.nSegmentLeft = SaturatingSub(
      e.nSegmentLeft, SameFramesIn(e.nOutBytes + e.nSkippedBytes, s.OutFormat, s.InFormat));
}

// The piece ending now, for the list and the picture.
void RecordPiece(EngineState& e, uint64_t frames, bool removed) {
  const RunSettings& s = *e.settings;
  PieceRecord r;
  r.index = e.out.split_index;
  r.name = s.bPipeOut ? e.out.out_file_name : e.out.out_name;
  r.start = e.nPieceStart;
  r.frames = frames;
  r.end = e.ending;
  r.removed = removed;
  e.pieces.push_back(r);
}

// A piece of nothing but silence is not kept: the finished file is removed
// under its temporary name, so a file of its name stays as it was, and one
// line says so. (A dry run has no file; a FIFO or a device, written in
// place, is left alone.)
void DropSilentPiece(const RunSettings& s, const std::string& name, bool file) {
  if (file && !s.bDryRun) DiscardFinishedOutput();
  Message("\n無音だけの部分のため %s を残しません\n", name.c_str());
}

}  // namespace

void EndPendingPiece(EngineState& e) {
  if (e.nStreamFrames <= e.nPieceStart) return;  // nothing came: no piece at all
  RecordPiece(e, e.nStreamFrames - e.nPieceStart, true);
  DropSilentPiece(*e.settings, e.out.out_file_name, false);
}

bool OpenRunStreams(EngineState& e, FileHandle& in, bool open_read) {
  const RunSettings& s = *e.settings;
  if (!s.bDryRun) {
    return OpenStreams({.in_name = s.szInName,
                        .out_name = e.out.out_name,
                        .open_read = open_read,
                        .in_is_stdin = s.bStdin,
                        .out_not_file = s.bStdout,
                        .pipe = s.bPipeOut,
                        .pipe_args = EncoderCommand(e.out.pipe_args, StreamHeaderIsAnEstimate(s)),
                        .pipe_buffer_size = static_cast<uint32_t>(s.nPipeBufferSize)},
                       in, e.hOut, g_Child);
  }
  // As a stream, which opens the input alone; then the null output.
  if (!OpenStreams({.in_name = s.szInName,
                    .open_read = open_read,
                    .in_is_stdin = s.bStdin,
                    .out_not_file = true,
                    .pipe_args = e.out.pipe_args},
                   in, e.hOut, g_Child)) {
    return false;
  }
  e.hOut = OpenDiscard();
  if (e.hOut != kNoFile) return true;
  Error("ファイル %s を作成出来ません\n", e.out.out_name.c_str());
  return false;
}

void EndPieceInTraining(EngineState& e, uint32_t p) {
  if (!ReadsToTheEnd(*e.settings)) LeaveSegment(e);
  e.nOutBytes = 0;
  e.nSkippedBytes = 0;
  e.bSlotSwitch[p] = false;
  e.splitsInside[p].clear();
}

uint32_t StreamHeaderEstimate(const RunSettings& s, const OutputCursor& out, uint64_t split_bytes,
                              uint64_t run_input_bytes, uint64_t streamed) {
  const uint32_t out_align = s.OutFormat.nBlockAlign ? s.OutFormat.nBlockAlign : 1;
  // Clamped, never wrapped: the header's RIFF size (data + 36) must fit too.
  const uint32_t largest = UnknownLengthDataSize(out_align);
  if (s.bStdin && ReadsToTheEnd(s)) return largest;
  const uint32_t in_align = s.InFormat.nBlockAlign ? s.InFormat.nBlockAlign : 1;
  uint64_t frames = run_input_bytes / in_align;
  if (s.bResample) frames = ConvertedLength(frames, s.InFormat.nSamplesPerSec, s.OutFormat.nSamplesPerSec);
  // What the run makes less what earlier pieces took (an endless file may
  // hold more than its length: each piece gets the estimate of the whole).
  const uint64_t run_content = frames * out_align;
  const uint64_t taken = ReadsToTheEnd(s) ? 0 : streamed;
  uint64_t content = run_content > taken ? run_content - taken : 0;
  // A piece of a size or time split ends on its target, in whole frames; the
  // last piece number takes the rest.
  const bool sized_pieces = s.bSplit && !(s.bPipeOut && s.bSplitRealSize) && s.nSilenceMode == 0;
  if (sized_pieces && out.split_index < kLastSplitIndex) {
    // The splitter's own target may already be the next piece's: two pieces
    // can end in one block.
    const uint64_t target = PieceTarget(split_bytes, out.split_index, s.OutFormat,
                                        s.dSplitTime, s.nSplitByteList) /
                            out_align * out_align;
    if (target < content) content = target;
  }
  const uint64_t bytes = content + uint64_t{s.nAddSpcHeadBytes} + uint64_t{s.nAddSpcTailBytes};
  return bytes < largest ? static_cast<uint32_t>(bytes) : largest;
}

WaveMetadata PieceMetadata(const EngineState& e) {
  const RunSettings& s = *e.settings;
  WaveMetadata meta = s.OutMeta;
  meta.bRf64Room = meta.bRf64Room || e.bOutputRf64;
  meta.dTimeScale = s.bResample ? s.dResampleRatio : 1.0;
  const uint32_t align = s.InFormat.nBlockAlign;
  const uint64_t cut_start = s.nCutBlocks > 0 && align && s.nCutStartByte[0] > s.nHeaderSize
                                 ? (s.nCutStartByte[0] - s.nHeaderSize) / align
                                 : 0;
  meta.nTimeShift =
      static_cast<uint64_t>(std::llround(static_cast<double>(cut_start) * meta.dTimeScale)) + e.nPieceStart;
  return meta;
}

bool StreamHeaderIsAnEstimate(const RunSettings& s) {
  return s.nSilenceMode != 0 || (s.bPipeOut && s.bSplitRealSize) || s.bEndless ||
         (s.bStdin && ReadsToTheEnd(s));
}

bool WriteStreamHeader(EngineState& e) {
  const RunSettings& s = *e.settings;
  e.nAnnouncedBytes = StreamHeaderEstimate(s, e.out, e.Pass().split_bytes, e.nRunInputBytes, e.nStreamedBytes);
  // A known encoder given its flag for an estimate may want "to the end" (0).
  const EncoderNeeds* known = s.bPipeOut ? KnownEncoder(e.out.pipe_args) : nullptr;
  const bool zero = known && known->zero_size && StreamHeaderIsAnEstimate(s);
  return WriteWaveHeader(e.hOut, s.OutFormat, zero ? 0 : e.nAnnouncedBytes) || s.bPipeOut;
}

bool FinishOutputFile(EngineState& e, bool at_switch) {
  const RunSettings& s = *e.settings;
  // 1.
  Message("\n");
  if (at_switch) e.nFileBytes += e.nOutBytes;
  // 2-3. Tail silence, then the header of a file (a stream's went out first).
  if (!WriteSilence(e.hOut, s.nAddSpcTailBytes, s.OutFormat)) return false;
  const uint64_t data = static_cast<uint64_t>(s.nAddSpcHeadBytes) + s.nAddSpcTailBytes + e.nFileBytes;
  // An odd data chunk ends with its pad byte: in a file always, in a stream
  // when it held just what its header announced.
  const bool pad = !s.bWaveOut && (!s.bStdout || data == e.nAnnouncedBytes);
  if (pad && !WriteDataPad(e.hOut, data)) return false;
  if (!s.bStdout) {
    const WaveMetadata meta = PieceMetadata(e);
    const WaveFinish finish = FinishWaveOutput(FileSink(s), e.hOut, s.OutFormat, s.nAddSpcHeadBytes,
                                               s.nAddSpcTailBytes, e.nFileBytes, &meta);
    if (finish.kind == WaveFinish::kFailed) Error("ファイル %s のヘッダを書き込めません\n", e.out.out_name.c_str());
    if (!ReportWaveFinish(finish, e.out.out_name)) return false;
    // The passes in place find its data behind the larger header.
    e.bOutputRf64 = finish.kind == WaveFinish::kBecameRf64;
  }
  // 4-5. Close, so a pipe child reads the end of its input, then stop it.
  CloseOutput(e);
  switch (FinishPipeChild(g_Child, PipeChildRuns(s))) {
    case ChildOutcome::kDone:
      break;
    case ChildOutcome::kKilled:
      // The rest of the input was never converted: the run did not complete.
      Error("\n子プロセスが終了しないため停止しました。変換を中止します\n");
      return false;
    case ChildOutcome::kFailed:
      return false;  // the encoder lost this piece: no later piece counts either
  }
  // A file piece that met no sound is removed. (A pipe piece after the
  // first begins at its first sound: without one it is never begun.)
  const uint32_t align = s.OutFormat.nBlockAlign ? s.OutFormat.nBlockAlign : 1;
  const bool silent = DropsSilentPieces(s.nSilenceMode) && !e.bPieceHasSound && !s.bPipeOut;
  RecordPiece(e, e.nFileBytes / align, silent);
  if (silent) {
    DropSilentPiece(*e.settings, e.out.out_name, true);
    return true;
  }
  // A dry run rewrites no file and starts no command.
  if (s.bDryRun) return true;
  // After an interrupt no pass, command or piece begins.
  EndHereOnInterrupt();
  // 6. In-place normalisation of the finished file.
  if (s.nNormalMode != 0) {
    Message("\n");
    SettleWait(300);
    // The peak modes become a fixed gain from this file's own peak.
    uint16_t mode = static_cast<uint16_t>(s.nNormalMode);
    double level = s.dNormalLevel;
    if (mode == NORM_PEAK || mode == NORM_PEAK_DB) {
      level = GainFromPeak(s.OutFormat, mode, s.dNormalLevel, e.nPeak);
      mode = NORM_GAIN;
    }
    const uint64_t length =
        static_cast<uint64_t>(s.nAddSpcHeadBytes) + s.nAddSpcTailBytes + e.nFileBytes;
    if (!CopyEngine(InPlaceJob(s, e.out.out_name, s.OutFormat, length, mode,
                               level, PieceMetadata(e)))) {
      return false;
    }
  }
  // 7. Fades.
  EndHereOnInterrupt();
  if (s.nFadeInBytes > 0 || s.nFadeOutBytes > 0) {
    const WaveMetadata piece = PieceMetadata(e);
    Message("\n");
    SettleWait(300);
    if (!ApplyFades(e.out.out_name, static_cast<uint32_t>(s.nBufferSize), s.OutFormat,
                    WaveHeaderSize(s.OutFormat, &piece) + s.nAddSpcHeadBytes, e.nFileBytes, s.nFadeInBytes,
                    s.nFadeOutBytes)) {
      return false;
    }
  }
  // The finished file takes its name before anything may look at it.
  if (!ReplaceWithFinishedOutput()) return false;
  // 8. Post-run command; a failed start leaves the result alone.
  if (s.bExec) RunPostCommand(e.out.exec_cmd, e.out.exec_args, s.bExecNewConsole);
  return true;
}

bool SwitchOutput(EngineState& e, uint32_t p) {
  const RunSettings& s = *e.settings;
  // The last piece number takes the rest of the run: a silence split past it
  // goes on in the current file rather than wrap the numbering.
  if (e.out.split_index >= kLastSplitIndex) {
    e.bSlotSwitch[p] = false;
    return true;
  }
  e.ending = e.slotEnd[p];
  if (e.bOutputPending) {
    EndPendingPiece(e);
  } else if (!FinishOutputFile(e, true)) {
    return false;
  }

  // 1. The finished file's bytes leave the segment and the total: the
  // segment loses what it gave the file, the total the whole file, also its
  // part from the cut blocks before (the total is what is still to come,
  // which the next stream header announces). The total counts input bytes:
  // a resampled file took 1 / ratio of them for each byte it holds.
  if (!ReadsToTheEnd(s)) {
    LeaveSegment(e);
    const double taken =
        static_cast<double>(SameFramesIn(e.nFileBytes, s.OutFormat, s.InFormat)) / e.dRateRatio;
    e.out.total_bytes = SaturatingSub(e.out.total_bytes, static_cast<uint64_t>(taken));
  }
  e.nStreamedBytes += e.nFileBytes;
  e.nFileBytes = 0;
  e.nOutBytes = 0;
  e.bOutputRf64 = false;
  e.nSkippedBytes = 0;
  e.bSlotSwitch[p] = false;
  e.nPeak = 0;
  e.nPieceStart = e.nStreamFrames;
  e.bPieceHasSound = false;

  // 2. Name the next output. It is opened with its first frame: an input
  // that ends on the split point leaves no empty piece (no header-only
  // file, no encoder started on nothing, no post-run command for it).
  if (!NameNextOutput(e)) return false;
  e.bOutputPending = true;
  return true;
}

bool OpenPendingOutput(EngineState& e) {
  // An interrupt met while the piece before was finished (its encoder waited
  // for) begins no new one.
  EndHereOnInterrupt();
  const RunSettings& s = *e.settings;
  e.bOutputPending = false;
  // 3. Open it.
  FileHandle no_input = kNoFile;
  if (!OpenRunStreams(e, no_input, false)) return false;
  // 4. Its start.
  if (!s.bWaveOut) {
    if (s.bStdout) {
      if (!WriteStreamHeader(e)) {
        Error("ヘッダを書き込めません\n");
        return false;
      }
    } else if (const WaveMetadata meta = PieceMetadata(e);
               !BeginWaveOutput(FileSink(s), e.hOut, s.OutFormat, 0, std::string(), &meta)) {
      Error("ファイル %s を書き込めません\n", e.out.out_name.c_str());
      return false;
    }
  }
  // 5.
  Message("\n\n----------------\n出力ファイルを切り替えました\n");
  if (s.bPipeOut) {
    Message("パイプ出力 -> %s\n\n", e.out.pipe_cmd.c_str());
  } else if (!s.bStdout) {
    Message("出力ファイル -> %s\n", e.out.out_name.c_str());
  }
  if (s.bExec) Message("録音後実行コマンド -> %s\n", e.out.exec_cmd.c_str());
  // 6.
  return WriteSilence(e.hOut, s.nAddSpcHeadBytes, s.OutFormat);
}

}  // namespace sondrix
