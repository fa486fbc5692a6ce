// The output side of the check that touches files: what the output is, the
// backup of an input the output would overwrite, the names no output may
// take, and the free space for the output files.
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/file.h"
#include "platform/message.h"
#include "platform/replace_file.h"
#include "segment/split.h"
#include "settings/check_settings.h"
#include "settings/check_steps.h"
#include "settings/output_guard.h"
#include "settings/run_settings.h"
#include "settings/stage_table.h"
#include "settings/text_files.h"
#include "wav/unfinished_output.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

void PrintOutputLine(RunSettings& s) {
  if (s.bStdout) {
    if (s.bPipeOut) {
      Message("パイプ出力 -> %s\n", s.szPipeCmd.c_str());
    } else if (s.bWaveOut) {
      Message("サウンドデバイス出力\n");
    } else {
      Message("標準出力\n");
    }
    // A stream read once cannot be scanned a second time for its level.
    if (s.bStdin) {
      if (s.nNormalMode != 0) ReportNotNormalised();
      s.nNormalMode = 0;
      s.dNormalLevel = 0;
    }
  } else {
    Message("出力ファイル -> %s\n", s.szOutName.c_str());
  }
}

void SwitchOffForText(RunSettings& s) {
  SwitchOffStagesForText(s);
  s.bWaveOut = false;
}

// A text dump only copies the samples (normalised and cut, if asked): the
// stages, the output-file work and the response files are never reached.
bool DoneOnlyByOtherRuns(const std::string& option) {
  static const char* const kOptions[] = {
      // stages
      "-mix", "-dyn", "-ofs", "-autoofs", "-adp", "-adptrain", "-mdct", "-fft", "-dwt", "-lpf", "-hpf",
      "-bpf", "-bsf", "-iir_lpf", "-iir_hpf", "-iir_bpf", "-demp", "-eq", "-med", "-phinv", "-vol", "-addsin",
      "-mixfile", "-rsmp", "-rate", "-endless",
      // the response files of the stages
      "-firout", "-iirout", "-eqout", "-adpout", "-dynout",
      // work on a finished output file
      "-fin", "-fout", "-addspc", "-exec", "-exec_nowin",
      // splitting and silence handling
      "-split", "-split2", "-split3", "-splitkbyte", "-splitkbr", "-splitbm", "-nosound", "-nosnd", "-nosnd2",
      "-nosound_detail", "-nosound_detail2", "-nosound_stop", "-headcut", "-headcut2", "-headcutting",
  };
  for (const char* o : kOptions) {
    if (option == o) return true;
  }
  return false;
}

void ReportUnusedInText(const RunSettings& s) {
  const std::string unused = GivenOptionList(s, DoneOnlyByOtherRuns);
  if (!unused.empty()) Warning("テキスト出力では次の指定は働きません: %s\n", unused.c_str());
}

bool MoveInputAside(RunSettings& s) {
  Message("\n入力ファイル名と出力ファイル名が同じです。");
  std::string backup = BackupName(s.szInName);
  // An input that is its own backup (by name, or a link to it) would lose
  // its last name in the move.
  if (backup == s.szInName || SameFile(s.szInName, backup)) {
    Error("\nファイル名の変更に失敗しました。\n");
    return false;
  }
  // A second in-place run on this name would take our output for its input
  // and move it over the backup that holds the original.
  FileHandle lock = kNoFile;
  switch (LockName(s.szInName, lock)) {
    case NameLock::kHeld:
      HoldNameLock(s.szInName, lock);
      break;
    case NameLock::kBusy:
      Error("\nファイル %s は他の実行が上書き中です。\n", s.szInName.c_str());
      return false;
    case NameLock::kFailed:
      Error("\nファイル名の変更に失敗しました。\n");
      return false;
  }
  // The move replaces what has the backup's name: never a file the run reads.
  if (s.bMixFile && (ComparableName(s.szMixFile) == ComparableName(backup) ||
                     SameFile(s.szMixFile, backup))) {
    Error("\nファイル %s は読み込むファイルのため、バックアップに使えません。\n", backup.c_str());
    return false;
  }
  // One step that replaces an older backup: one of the names always holds
  // the audio, also when another run races for the same names.
  if (!MoveFile(s.szInName, backup)) {
    Error("\nファイル名の変更に失敗しました。\n");
    return false;
  }
  s.szInName = backup;
  Message("\n入力ファイルを %s に変更しました。", s.szInName.c_str());
  return true;
}

}  // namespace

void ReportNotNormalised() { Warning("出力がファイルではないため、ノーマライズを行いません\n"); }

std::string GivenOptionList(const RunSettings& s, const std::function<bool(const std::string&)>& pick) {
  std::string list;
  for (const std::string& option : s.GivenOptions) {
    if (!pick(option)) continue;
    if ((" " + list + " ").find(" " + option + " ") != std::string::npos) continue;  // once each
    list += (list.empty() ? "" : " ") + option;
  }
  return list;
}

std::string BackupName(const std::string& input) {
  NameParts parts = SplitName(input);
  return parts.drive + parts.directory + parts.base + ".bkp";
}

bool CheckOutput() {
  RunSettings& s = g_Settings;
  PrintOutputLine(s);
  if (s.bText) {
    Message("テキスト出力\n");
    ReportUnusedInText(s);
    SwitchOffForText(s);
  }
  // Standard input has no file to move aside ("-" names both streams).
  if (!s.bStdin && s.szInName == s.szOutArg) {
    // A dry run moves nothing: it reads the input where it is.
    if (s.bDryRun) {
      Message("試行のため、入力ファイル名の変更を行いません\n");
    } else if (!MoveInputAside(s)) {
      return false;
    }
  }
  if (!CheckOutputNames()) return false;
  if (s.bStdout && s.bText) {
    Error("\n標準(またはサウンド)出力とテキスト出力は同時に指定できません\n");
    return false;
  }
  return true;
}

namespace {

// What the output files will take: the sample data as written (half of the
// input's with a mix-down, more or less after resampling) and, for every
// piece, its header and the silence added at both ends.
uint64_t PlannedOutputBytes(const RunSettings& s) {
  const WavFormat written = WrittenFormat(s);
  const uint32_t align = s.OutFormat.nBlockAlign;
  uint64_t data = SameFramesIn(s.nTotalBytes, s.InFormat, s.OutFormat);
  if (s.bResample && align != 0 && s.OutFormat.nSamplesPerSec != 0) {
    data = ConvertedLength(data / align, s.OutFormat.nSamplesPerSec, written.nSamplesPerSec) *
           written.nBlockAlign;
  }
  // A silence split makes as many pieces as the audio has passages: at least one.
  uint64_t pieces = 1;
  if (s.bSplit && !(s.bPipeOut && s.bSplitRealSize)) {
    pieces = PlannedPieces(data, written, s.nSplitBytes, s.dSplitTime, s.nSplitByteList);
  }
  const uint64_t per_piece = uint64_t{WaveHeaderSize(written, &s.OutMeta)} + WrittenBytes(s, s.dAddSpcHead) +
                             WrittenBytes(s, s.dAddSpcTail);
  return data + pieces * per_piece;
}

}  // namespace

bool CheckDiskSpace() {
  const RunSettings& s = g_Settings;
  // Standard input of unknown length gives nothing to measure.
  if (s.bStdout || s.bHeadOfs || s.bNoChkHdd || (s.bStdin && ReadsToTheEnd(s))) return true;
  const uint64_t need = PlannedOutputBytes(s);
  uint64_t free_bytes = GetFreeDiskSpace(s.szOutName);
  if (free_bytes < (uint64_t{1} << 32) && free_bytes < need) {
    Error("HDD 空き容量 = %d k Byte\n必要な容量 = %llu k Byte\nハードディスクの容量が足りません。\n",
            static_cast<int>(free_bytes / 1024), static_cast<unsigned long long>(need / 1024));
    return false;
  }
  return true;
}

}  // namespace sondrix
