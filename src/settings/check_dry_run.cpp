// The dry run: the detection and the splitting arithmetic without writing,
// moving or deleting a file, starting a command or telling the recorder.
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

}  // namespace sondrix
