#include "driver/driver.h"

#include <algorithm>

#include "driver/path_choice.h"
#include "engine/copy_engine.h"
#include "engine/filter_engine.h"
#include "levels/fades.h"
#include "output/child_process.h"
#include "output/interrupt.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/message.h"
#include "platform/signals.h"
#include "settings/check_settings.h"
#include "settings/parse_command_line.h"
#include "settings/run_settings.h"
#include "settings/usage.h"
#include "wav/unfinished_output.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

bool RunCheck() { return CheckSettings(); }
bool RunTextDump() { return CopyEngine(DriverJob(g_Settings, true)) != 0; }
// Data bytes the copy really wrote: the fades end there when the input ended
// before the planned total.
uint64_t g_copied_bytes = 0;

bool RunCopy() { return CopyEngine(DriverJob(g_Settings, false), &g_copied_bytes) != 0; }

bool RunFades() {
  const RunSettings& s = g_Settings;
  const uint64_t copied = std::min(g_copied_bytes, s.nTotalBytes);
  return ApplyFades(s.szOutName, static_cast<uint32_t>(s.nBufferSize), s.InFormat,
                    WaveHeaderSize(s.InFormat, &s.OutMeta) + s.nAddSpcHeadBytes, copied, s.nFadeInBytes, s.nFadeOutBytes) != 0;
}

// The filter engine's run of the checked settings; may_delete: whether the
// input may go (-del).
bool FilterPath(bool& may_delete) {
  const RunSettings& checked = g_Settings;
  // Normalising rewrites the finished file in place: impossible on a stream,
  // so such a run is given the settings without it.
  RunSettings unnormalised;
  const RunSettings* run = &checked;
  if (checked.bStdout) {
    if (checked.nNormalMode != 0) ReportNotNormalised();
    unnormalised = checked;
    unnormalised.nNormalMode = 0;
    unnormalised.dNormalLevel = 0.0;
    run = &unnormalised;
  }
  const RunSettings& s = *run;
  Message("フィルタ処理: 有\n");
  RunResult result;
  if (!FilterEngine(s, result)) return false;
  // Only a run that converted the whole input into its output may lose it.
  if (!result.wrote_output) may_delete = false;
  if (static_cast<int32_t>(result.sat_count) > 0 && IsFloat(s.OutFormat)) {
    // Float keeps them: nothing was lost, but a player or a later integer
    // conversion would clip them.
    Warning("%d 個のサンプルがフルスケールを越えました(浮動小数点のため値はそのまま)\n"
            "ボリューム(-vol)を %lf 以下にするとフルスケールに収まります\n",
            static_cast<int32_t>(result.sat_count), result.min_gain_ratio * s.dVolume * 0.9);
  } else if (static_cast<int32_t>(result.sat_count) > 0) {
    Warning("%d 回飽和しました(sondrix)\nボリューム(-vol)を %lf 以下に設定して下さい\n", static_cast<int32_t>(result.sat_count),
            result.min_gain_ratio * s.dVolume * 0.9);
  }
  return true;
}

bool CopyPath() {
  const RunSettings& s = g_Settings;
  Message("フィルタ処理: 無\n");
  if (!RunCopy()) return false;
  Message("\n");
  SettleWait(50);
  // After an interrupt no pass or command begins.
  EndHereOnInterrupt();
  if (s.nFadeInBytes > 0 || s.nFadeOutBytes > 0) {
    Message("\n");
    SettleWait(300);
    if (!RunFades()) return false;
  }
  if (!ReplaceWithFinishedOutput()) return false;
  if (s.bExec) RunPostCommand(s.szExecCmd, s.ExecArgs, s.bExecNewConsole);
  return true;
}

// Called only after a run that finished its output. The generated silence
// has no input file, whatever a file of that name may hold.
void DeleteInputIfAsked(bool may_delete) {
  const RunSettings& s = g_Settings;
  if (!s.bDeleteInput || !may_delete || s.bStdin || s.bNoSignal) return;
  if (DeleteFile(s.szInName)) {
    Message("\n入力ファイル %s を削除しました。", s.szInName.c_str());
  } else {
    Warning("\n入力ファイル %s を削除できませんでした。", s.szInName.c_str());
  }
}

// -info reports on each of its inputs in turn, each from the settings as
// parsed, so nothing of one file's header carries over into the next. A file
// that cannot be reported on does not stop the others; it fails the run.
bool InfoPath() {
  const RunSettings parsed = g_Settings;
  bool all = true;
  // The report is what -info is asked for: -q leaves out only the rest.
  SetQuietMessages(false);
  for (size_t k = 0; k < parsed.InfoNames.size(); ++k) {
    RunSettings& s = g_Settings;
    s = parsed;
    s.szInName = parsed.InfoNames[k];
    if (k > 0) {
      s.NumberWarnings.clear();  // said once, above the first report
      Message("\n");
    }
    if (!RunCheck()) all = false;
  }
  SetQuietMessages(parsed.bQuiet);
  return all;
}

}  // namespace

int RunProgram(int argc, char** argv) {
  HoldClosedStandardStreams();
  IgnoreWriteSignals();
  if (AnswerHelpOrVersion(argc, argv)) return 0;
  RunSettings& s = g_Settings;
  s.szCurDir = CurrentDirectory() + kPathSeparator;
  if (!ParseCommandLine(argc, argv)) return 1;
  SetQuietMessages(s.bQuiet);
  PrintBanner();
  if (s.bInfoOnly) {
    if (!InfoPath()) return 1;
    Message("\n終了しました(sondrix)\n");
    return 0;
  }
  if (!RunCheck()) {
    ReleaseNameLock();
    return 1;
  }

  // The filter engine puts its own handler in place of this one.
  InstallOutputOnlyCtrlHandler();
  bool ok = true;
  bool may_delete = true;
  switch (ChoosePath(s)) {
    case RunPath::kInfoOnly:
      break;  // the check printed the information and the levels
    case RunPath::kTextDump:
      ok = RunTextDump();
      break;
    case RunPath::kFilterEngine:
      ok = FilterPath(may_delete);
      break;
    case RunPath::kPlainCopy:
      ok = CopyPath();
      break;
  }
  // An output a failure left waiting takes its name now (mended), and an
  // in-place run lets its name go.
  SalvageOutputFile();
  ReleaseNameLock();
  if (!ok) return 1;

  DeleteInputIfAsked(may_delete);
  Message("\n終了しました(sondrix)\n");
  return 0;
}

}  // namespace sondrix
