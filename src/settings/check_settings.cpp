#include "settings/check_settings.h"

#include "levels/info_report.h"
#include "levels/normalise_mode.h"
#include "platform/file.h"
#include "platform/message.h"
#include "segment/cutting.h"
#include "settings/check_steps.h"
#include "settings/number_warnings.h"
#include "settings/run_settings.h"
#include "wav/wav_format.h"
#include "wav/wave_finish.h"

namespace sondrix {

uint64_t GetFreeDiskSpace(const std::string& path) { return FreeDiskSpace(path); }

namespace {

// A file output whose data will pass 4 GB (an input past it, a widening
// -bits, added silence) gets room for the ds64 chunk of RF64 in its header.
// Split pieces, and outputs whose length shows only at their end, make that
// room when they pass 4 GB after all (see rf64_promotion.h); a stream keeps
// its header.
bool PlanRf64(RunSettings& s) {
  if (s.bStdout || s.bWaveOut || s.bText || s.bPipeOut || s.bSplit || s.bInfoOnly) return true;
  // An input read to its end has no known length: planned for at the end.
  if (ReadsToTheEnd(s) || s.bEndless) return true;
  double data = static_cast<double>(SameFramesIn(s.nTotalBytes, s.InFormat, s.OutFormat));
  if (s.bResample) data *= s.dResampleRatio;
  data += static_cast<double>(s.nAddSpcHeadBytes) + s.nAddSpcTailBytes;
  if (data <= static_cast<double>(kMaxWavData)) return true;
  s.OutMeta.bRf64Room = true;
  Message("出力ファイルが 4 GB を越えるため RF64 で書きます\n");
  return true;
}

}  // namespace

bool CheckSettings() {
  RunSettings& s = g_Settings;

  PrintNumberWarnings(s);
  if (s.bStdin) {
    Message("標準入力\n");
  } else if (s.bNoSignal) {
    Message("無音ファイル作成\n");
  } else {
    Message("入力ファイル -> %s\n", s.szInName.c_str());
  }
  if (!s.bInfoOnly && !CheckOutput()) return false;
  if (s.bExec) Message("録音後実行コマンド -> %s\n", s.szExecCmd.c_str());
  if (s.hTarvokWnd != 0) Message("タルボクのウィンドウハンドル -> %u", s.hTarvokWnd);

  if (!CheckInput()) return false;
  // Title, artist and the broadcast extension travel into file outputs;
  // streams keep the canonical header.
  if (!s.bStdout && !s.bWaveOut && !s.bText && !s.bPipeOut) s.OutMeta = s.InHeader.meta;
  PrintInputInformation();
  if (s.bInfoOnly) {
    return InfoReport(s.szInName, static_cast<uint32_t>(s.nBufferSize), s.InFormat, s.nHeaderSize,
                      s.nDataSize, MakeInfoTopics(s.InFormat, s.szInName, s.InHeader)) != 0;
  }

  if (s.bEndless) Message("エンドレスモード\n");
  Message("バッファサイズ -> %dk\n", s.nBufferSize / 1024);
  if (s.bPipeOut) Message("パイプバッファサイズ -> %dk\n", s.nPipeBufferSize / 1024);
  if (s.dVolume != 1.0) Message("音量微調整レベル -> %lf\n", s.dVolume);
  if (s.bMix) {
    Message("\nミキシング実行 レベル %d%%\n", s.nMixLevel);
    if (s.InFormat.nChannels != 2) {
      Error("モノラルサウンドはミキシングできません\n");
      return false;
    }
  }
  if (s.bOutList) {
    if (s.hOutListMap != 0) {
      Message("出力ファイル設定 -> ファイルマッピング使用\n");
    } else {
      Message("出力ファイル設定 -> %s\n", s.szOutListFile.c_str());
    }
    // The names are those of the pieces: a run that is never cut into
    // pieces writes under the output name.
    const bool pieces = s.bSplit || (s.nSilenceMode >= 1 && s.nSilenceMode <= 3);
    if (!pieces) Warning("ファイル分割を行わないため、出力ファイル設定を使いません\n");
  }
  if (s.bTruePeakGiven && s.nNormalMode != NORM_LUFS) {
    Warning("ラウドネスノーマライズを行わないため、-truepeak を使いません\n");
  }
  if (s.bDeleteInput && (s.bStdin || s.bNoSignal)) {
    Warning("入力がファイルではないため、入力ファイルの削除を行いません\n");
  }
  if (s.bAdp && s.nAdpLength % 2 == 0) {
    Error("線形適応フィルタ長は奇数にして下さい\n");
    return false;
  }
  if (s.bAdp && s.bAdpTrain && s.bStdin) {
    Warning("標準入力はシーク出来ないため、適応フィルタの学習を行いません\n");
  }
  if (s.bAdpTrain && !s.bAdp) Warning("[警告] -adptrain は -adp と一緒にしか働かないため、学習を行いません\n");
  if (!s.bAdp || s.bStdin) s.bAdpTrain = false;

  s.OutFormat = WithLayout(s.InFormat, s.bMix ? 1u : s.InFormat.nChannels, s.InFormat.nSamplesPerSec);
  if (!ChooseOutputSamples(s)) return false;

  if (!CheckTargetRate()) return false;
  CheckSilence();
  if (!CheckSplit()) return false;
  if (!CheckDryRun()) return false;
  if (!CheckLevelPlot()) return false;
  if (!CheckOffsets()) return false;

  if (const CutRefusal refusal = ComputeCutBlocks(s); refusal != CutRefusal::kNone) {
    Error("%s", CutRefusalText(refusal));
    return false;
  }
  uint64_t total = 0;
  for (int i = 0; i < s.nCutBlocks && i < kMaxCutBlocks; ++i) total += s.nCutSizeByte[i];
  s.nTotalBytes = total;

  if (!CheckDiskSpace()) return false;
  if (!CheckStages()) return false;
  DeriveResampler();
  if (!DeriveFades()) return false;
  DeriveAddedSilence();
  if (!PlanRf64(s)) return false;
  PrintTailLines();
  return true;
}

}  // namespace sondrix
