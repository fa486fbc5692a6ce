// Silence detection and splitting: levels on the input's scale, times in
// frames, the size of the first piece and the sizes that cannot work.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "filters/resampler.h"
#include "platform/message.h"
#include "platform/recorder.h"
#include "segment/level_scale.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"
#include "wav/wav_format.h"

namespace sondrix {
namespace {

constexpr int32_t kNoTime = 14400;  // the default of the silence times: "never"

// Only a file or a pipe can be cut into pieces.
bool StreamWithoutFile(const RunSettings& s) { return s.bWaveOut || (s.bStdout && !s.bPipeOut); }

// The level lines; a run given a level in dB sees each level in both forms.
void PrintSilenceMode(const RunSettings& s) {
  const bool db = s.dSoundLevelDb || s.dSilenceLevelDb;
  const int sound = static_cast<int>(s.dSoundLevel);
  const int silence = static_cast<int>(s.dSilenceLevel);
  const double sound_db = SampleLevelToDbfs(s.dSoundLevel, s.InFormat);
  const double silence_db = SampleLevelToDbfs(s.dSilenceLevel, s.InFormat);
  if (s.nSilenceMode == 4) {
    if (db) {
      Message("先頭無音部削除 レベル -> %d (%.1f dBFS)\n", sound, sound_db);
    } else {
      Message("先頭無音部削除 レベル -> %d\n", sound);
    }
  } else if (s.nSilenceMode == 5 && s.hTarvokWnd != 0) {
    if (db) {
      Message("無音録音停止 レベル -> %d (%.1f dBFS)\n", sound, sound_db);
    } else {
      Message("無音録音停止 レベル -> %d\n", sound);
    }
  } else {
    Message("無音部検知分割実行(モード %d)\n", s.nSilenceMode - 1);
    if (db) {
      Message("無音時間 -> %lf 秒\n有音レベル -> %d (%.1f dBFS)\n無音レベル -> %d (%.1f dBFS)\n",
              s.dSilenceTime, sound, sound_db, silence, silence_db);
    } else {
      Message("無音時間 -> %lf 秒\n有音レベル -> %d\n無音レベル -> %d\n", s.dSilenceTime, sound,
              silence);
    }
    if (s.nSuspendTime != 0) Message("サスペンド時間-> %d\n", s.nSuspendTime);
    if (s.nModeSwitchTime != kNoTime && s.nSilenceMode == 2) {
      Message("モード1 → モード2 切り替え時間-> %d\n", s.nModeSwitchTime);
    }
  }
}

// What the silence detector would have done, for the line saying it will not.
void ReportNoSilenceMode(const RunSettings& s) {
  if (s.nSilenceMode == 4) {
    Warning("出力がファイルでもパイプでもないため、先頭無音部削除を行いません\n");
  } else if (s.nSilenceMode == 5 && s.hTarvokWnd != 0) {
    Warning("出力がファイルでもパイプでもないため、無音録音停止を行いません\n");
  } else {
    Warning("出力がファイルでもパイプでもないため、無音部検知分割を行いません\n");
  }
}

// Bytes of a piece of the given seconds; may exceed 32 bits (checked later).
uint64_t TimeBytes(double seconds, uint32_t byte_rate) {
  double bytes = std::trunc(byte_rate * seconds);
  if (!(bytes > 0)) return 0;
  // A clock time is not clamped: an infinite one is simply too large.
  if (bytes >= 18446744073709551616.0) return UINT64_MAX;  // 2^64
  return static_cast<uint64_t>(bytes);
}

bool RefuseSmallPiece(int index) {
  Error("[%03d] 分割サイズが 1 サンプルに満たないため分割できません\n", index);
  return false;
}

// The last entry to check: the last one set, or the last one a list gave
// (a zero there, such as two equal -split3 times at its end, is a piece the
// user asked for, not a missing entry).
int LastEntry(int listed, bool (*set)(const RunSettings&, int), const RunSettings& s) {
  int last = listed < kMaxSplitPieces ? listed - 1 : kMaxSplitPieces - 1;
  for (int i = last + 1; i < kMaxSplitPieces; ++i) {
    if (set(s, i)) last = i;
  }
  return last;
}

// The byte rate of the output as written, which the split times measure:
// after resampling that of the resampler's rate.
uint32_t WrittenByteRate(const RunSettings& s) { return WrittenFormat(s).nAvgBytesPerSec; }

// Every piece must hold at least one frame and its byte count must be a
// size (a piece past 4 GB becomes RF64); a zero inside a list would silently
// merge pieces, a negative size would wrap.
bool CheckPieceSizes(const RunSettings& s) {
  const uint32_t align = s.OutFormat.nBlockAlign;
  const uint32_t byte_rate = WrittenByteRate(s);
  bool real_size = s.bPipeOut && s.bSplitRealSize;
  if (!real_size) {
    int last = LastEntry(s.nSplitTimeCount,
                         [](const RunSettings& r, int i) { return r.dSplitTime[i] != 0; }, s);
    for (int i = 0; i <= last; ++i) {
      double t = s.dSplitTime[i];
      uint64_t bytes = t > 0 ? TimeBytes(t, byte_rate) : 0;
      if (bytes < align) return RefuseSmallPiece(i);
      // An infinite clock time: no size at all.
      if (bytes == UINT64_MAX) {
        Error("[%03d] 分割サイズが大きすぎるため分割できません\n", i);
        return false;
      }
    }
    last = LastEntry(s.nSplitByteCount,
                     [](const RunSettings& r, int i) { return r.nSplitByteList[i] != 0; }, s);
    for (int i = 0; i <= last; ++i) {
      if (static_cast<int32_t>(s.nSplitByteList[i]) < 0) {
        Error("[%03d] 分割サイズに負の値が指定されています\n", i);
        return false;
      }
      if (s.nSplitByteList[i] < align) return RefuseSmallPiece(i);
    }
  }
  if (s.nSplitBytes < align) return RefuseSmallPiece(0);
  return true;
}

// A level in dB: held to the range the detector can use (with a warning),
// then on the input's own scale.
void LevelFromDb(std::optional<double>& db, double& level, const WavFormat& format, bool warn) {
  if (!db) return;
  const double held = std::clamp(*db, kLowestLevelDb, kHighestLevelDb);
  if (held != *db && warn) {
    Warning("[警告] レベル %.1f dB は -100 から -6 dBFS の範囲にないため %.1f dBFS を使います\n", *db,
            held);
  }
  db = held;
  level = DbfsToSampleLevel(held, format);
}

}  // namespace

void CheckSilence() {
  RunSettings& s = g_Settings;
  if (!s.bLevel16 && s.InFormat.wBitsPerSample != 8) {
    s.dSoundLevel *= 128;
    s.dSilenceLevel *= 128;
  } else if (s.bLevel16 && s.InFormat.wBitsPerSample == 8) {
    s.dSoundLevel = std::max(s.dSoundLevel / 128, 1.0);
    s.dSilenceLevel = std::max(s.dSilenceLevel / 128, 1.0);
  }
  // One level given for both is told about once.
  const bool same = s.dSoundLevelDb == s.dSilenceLevelDb;
  LevelFromDb(s.dSoundLevelDb, s.dSoundLevel, s.InFormat, true);
  LevelFromDb(s.dSilenceLevelDb, s.dSilenceLevel, s.InFormat, !same);
  if (s.nSilenceMode == 0) return;
  if (StreamWithoutFile(s)) {
    ReportNoSilenceMode(s);
    s.nSilenceMode = 0;
  } else {
    PrintSilenceMode(s);
  }
  if (s.nStopTime != kNoTime && s.hTarvokWnd != 0) {
    Message("無音録音停止時間 -> %d\n", s.nStopTime);
    BindRecorder(s.hTarvokWnd);
  }
  const uint32_t rate = s.InFormat.nSamplesPerSec;
  s.nSilenceFrames = static_cast<uint32_t>(rate * s.dSilenceTime);
  s.nSuspendTime = static_cast<int32_t>(int64_t{s.nSuspendTime} * rate);
  s.nModeSwitchTime = static_cast<int32_t>(int64_t{s.nModeSwitchTime} * rate);
  s.nStopTime = static_cast<int32_t>(int64_t{s.nStopTime} * rate);
}

bool CheckSplit() {
  RunSettings& s = g_Settings;
  if (!s.bSplit) return true;
  s.nSplitIndex = 0;
  if (StreamWithoutFile(s)) {
    Warning("出力がファイルでもパイプでもないため、ファイル分割を行いません\n");
    s.bSplit = false;
    return true;
  }
  if (!s.bStdout && s.bSplitRealSize) {
    // Only an encoder's file grows on its own.
    Warning("出力がパイプではないため、実ファイルサイズではなく出力データサイズで分割します\n");
    s.bSplitRealSize = false;
  }
  const uint32_t byte_rate = WrittenByteRate(s);
  if (s.dSplitTime[0] != 0) {
    Message("時間指定ファイル分割\n");
    for (int i = 0; i < kMaxSplitPieces && s.dSplitTime[i] > 0; ++i) {
      Message("[%03d] %lf 秒 (%lu k byte)\n", i, s.dSplitTime[i],
              static_cast<unsigned long>(TimeBytes(s.dSplitTime[i], byte_rate) / 1024));
    }
    // A piece past 4 GB becomes RF64 when it is finished.
    s.nSplitBytes = TimeBytes(s.dSplitTime[0], byte_rate);
  } else if (s.bSplitRealSize) {
    Message("実ファイルサイズ指定ファイル分割 -> %u k byte\n", static_cast<unsigned>(s.nSplitBytes / 1024));
  } else if (s.nSplitByteList[0] != 0) {
    Message("バイト指定ファイル分割\n");
    for (int i = 0; i < kMaxSplitPieces && s.nSplitByteList[i] != 0; ++i) {
      Message("[%03d] %u byte\n", i, s.nSplitByteList[i]);
    }
    s.nSplitBytes = s.nSplitByteList[0];
  } else {
    Message("出力データサイズ指定ファイル分割 -> %lf 秒 (%u k byte)\n",
            static_cast<double>(s.nSplitBytes) / byte_rate, static_cast<unsigned>(s.nSplitBytes / 1024));
  }
  return CheckPieceSizes(s);
}

}  // namespace sondrix
