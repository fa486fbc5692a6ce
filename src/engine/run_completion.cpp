#include "output/child_process.h"
#include "engine/output_switch.h"
#include "engine/stage_chain.h"
#include "engine/stage_reports.h"
#include "filters/simple_stages.h"
#include "platform/message.h"
#include "segment/level_scale.h"
#include "playback/playback.h"
#include "settings/run_settings.h"
#include "wav/input_source.h"
#include "wav/wave_finish.h"

namespace sondrix {
namespace {

PlotLevels PlotLevelsOf(const RunSettings& s) {
  PlotLevels levels;
  levels.sound_dbfs = SampleLevelToDbfs(s.dSoundLevel, s.InFormat);
  levels.silence_dbfs = SampleLevelToDbfs(s.dSilenceLevel, s.InFormat);
  levels.silence_mode = s.nSilenceMode != 0;
  return levels;
}

}  // namespace

bool CompleteRun(EngineState& e) {
  const RunSettings& s = *e.settings;
  if (e.nInputMissing > 0) WarnInputEndedEarly(s.szInName, e.nInputMissing);
  // A piece still waiting for its first frame was never begun.
  e.ending = PieceEnd::kEndOfInput;
  if (e.bOutputPending) {
    EndPendingPiece(e);
  } else if (!FinishOutputFile(e, false)) {
    return false;
  }
  FinishStages(e);
  if (s.bAutoOffset && s.bShowProgress) ReportAutoOffset(e.stages.autoOffset.estimates);
  if (s.bDryRun) PrintPieceList(e.pieces, s.OutFormat.nSamplesPerSec);
  if (!s.szLevelPlot.empty() && !WriteLevelPlot(s.szLevelPlot, e.trace, s.OutFormat, e.pieces,
                                                PlotLevelsOf(s))) {
    Error("ファイル %s を書き込めません\n", s.szLevelPlot.c_str());
    return false;
  }
  return true;
}

int CleanUp(EngineState& e) {
  const RunSettings& s = *e.settings;
  // 1. Stage states and the mixing file.
  ReleaseStages(e);
  // 2. Handles still open (our own standard streams stay open). A file
  // output still open was cut short: it keeps the whole frames it got.
  AbandonWaveOutput(SinkKind::kFile);
  if (e.hIn != kNoFile && e.hIn != StdinHandle()) CloseFile(e.hIn);
  e.hIn = kNoFile;
  if (e.hOut != StdoutHandle()) CloseOutputHandle(e.hOut);
  e.hOut = kNoFile;
  // 3. After a failure queued audio is discarded, otherwise played to the end
  // (nothing happens when no device is open).
  PlaybackClose(e.result == 0);
  e.bPlaybackOpen = false;
  // 4. Buffers.
  for (auto& buffer : e.inBuffer) std::vector<uint8_t>().swap(buffer);
  std::vector<uint8_t>().swap(e.outBuffer);
  for (int c = 0; c < 2; ++c) {
    e.channel[c].Release();
    e.reference[c].Release();
  }
  // 5. A child still running after a failure.
  if (FinishPipeChild(g_Child, PipeChildRuns(s)) != ChildOutcome::kDone) e.result = 0;
  return e.result;
}

}  // namespace sondrix
