// What shows a split before it is made: the dry run (the detection and the
// splitting arithmetic without writing, moving or deleting a file, starting
// a command or telling the recorder) and the level picture.
#include "platform/file.h"
#include "platform/message.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"

namespace sondrix {

bool CheckDryRun() {
  RunSettings& s = g_Settings;
  if (!s.bDryRun) return true;
  if (s.bPipeOut && s.bSplitRealSize) {
    // The size of the encoder's file is known only when it writes one.
    Error("-splitkbr は実際のエンコーダのファイルを測るため、-dryrun と一緒には使えません\n");
    return false;
  }
  if (!s.bSplit && s.nSilenceMode == 0) {
    Error("-dryrun は分割か無音処理のオプションと一緒に指定して下さい\n");
    return false;
  }
  Message("試行: ファイルの書き込み・名前の変更・削除、コマンドの起動、録音停止の通知を行いません\n");
  s.bDeleteInput = false;
  s.bNoChkHdd = true;  // nothing is written, so no room is needed
  s.hTarvokWnd = 0;
  s.bFilterOut = s.bEqOut = s.bDynOut = s.bAdpOut = false;
  return true;
}

bool CheckLevelPlot() {
  const RunSettings& s = g_Settings;
  if (s.szLevelPlot.empty()) return true;
  // The picture never takes the place of a file the run reads or writes.
  for (const std::string* other : {&s.szInName, &s.szOutArg, &s.szMixFile}) {
    if (other->empty()) continue;
    if (s.szLevelPlot == *other || SameFile(s.szLevelPlot, *other)) {
      Error("-levelplot のファイル %s は入出力のファイルと同じです\n", s.szLevelPlot.c_str());
      return false;
    }
  }
  Message("レベルの図 -> %s\n", s.szLevelPlot.c_str());
  return true;
}

}  // namespace sondrix
