/*
 * Puts the results of the filter stages before the user, as console messages and as text files. A
 * response report is walked step by step: a file step is written out and then announced, and a
 * line step only prints its message. The other functions turn a design error, a coefficient set,
 * an offset estimate or a refused mix file into text. Nothing here keeps state between calls.
 */
#include "engine/stage_reports.h"

#include "platform/file.h"
#include "platform/message.h"
#include "platform/process.h"

namespace sondrix {

const char* DesignErrorText(DesignError error) {
  switch (error) {
    case DesignError::kEvenLength:
      return Translate("フィルタ長は奇数にして下さい\n");
    case DesignError::kTooLong:
      return Translate("フィルタ長を短くして下さい\n");
    case DesignError::kTooShort:
      return Translate("フィルタ長を長くして下さい\n");
    case DesignError::kBandOrder:
      return Translate("低域遮断周波数は高域遮断周波数より低くして下さい\n");
    case DesignError::kAboveHalfRate:
      return Translate("遮断周波数はサンプリングレートの半分より低くして下さい\n");
    case DesignError::kResampleOutRate:
      return Translate("リサンプリングの出力周波数は 44100 Hz にしてください\n");
    case DesignError::kResampleInRate:
      return Translate("リサンプリングの入力周波数は 48000 Hz にしてください\n");
    case DesignError::kNone:
      break;
  }
  // Reached for kNone, so a caller gets an empty string and not a null pointer when there is no
  // error.
  return "";
}

std::string ResponsePrefix(const std::string& directory) { return directory + kPathSeparator; }

// Runs at the same time in one directory write the same names: each writes a
// file of its own and renames it over the name, so what lies there is always
// one run's whole text (written over in place, a shorter text left the end
// of a longer one behind it).
bool WriteTextFile(const std::string& path, const std::string& text) {
  // The temporary name extends the target path, so both lie in one directory and the rename needs
  // no copy between volumes. Process 4812 writing "x.txt" uses "x.txt.4812.tmp".
  const std::string temp = path + "." + std::to_string(OwnProcessId()) + ".tmp";
  const FileHandle file = OpenFile(temp, OpenMode::kCreate);
  if (file == kNoFile) return false;
  const bool written = WriteAll(file, text.data(), text.size());
  CloseFile(file);
  if (written && MoveFile(temp, path)) return true;
  // Reached after a failed write or a failed rename; the target itself has not been opened for
  // writing here.
  DeleteFile(temp);
  return false;
}

namespace {

void PutOutLine(ResponseLine line) {
  switch (line) {
    case ResponseLine::kBlank:
      Message("\n");
      break;
    case ResponseLine::kFirDone:
      Message("FIR フィルタ特性を出力しました\n");
      break;
    case ResponseLine::kEqDone:
      Message("イコライザ特性を出力しました\n");
      break;
    case ResponseLine::kAdaptiveDone:
      Message("適応フィルタ特性を出力しました\n");
      break;
  }
}

void PutOutFile(const ResponseStep& step) {
  if (!WriteTextFile(step.path, step.text)) {
    // A failure ends this step alone; PutOutResponse goes on with the next one.
    Error("\n%s を開けません\n", step.path.c_str());
    return;
  }
  const char* const path = step.path.c_str();
  switch (step.kind) {
    case ResponseFileKind::kImpulse:
      Message("\n%s にインパルス応答値を出力しました\n", path);
      break;
    case ResponseFileKind::kCharacteristic:
      Message("%s にフィルタ特性を出力しました\n", path);
      break;
    case ResponseFileKind::kDynamics:
      Message("\n%s にダイナミックス特性を出力しました\n", path);
      break;
  }
}

}  // namespace

// Steps are put out in report order, so messages and files appear as the report lists them.
void PutOutResponse(const ResponseReport& report) {
  for (const ResponseStep& step : report) {
    if (step.is_file) {
      PutOutFile(step);
    } else {
      PutOutLine(step.line);
    }
  }
}

// Both arrays need order + 1 elements, though a[0] is not read: order 2 prints a[1], a[2] and b[0]
// to b[2].
void PrintIirCoefficients(const double* a, const double* b, int order) {
  Message("IIR フィルタ係数\n");
  for (int k = 1; k <= order; ++k) Message("a[%d] = %lf ", k, a[k]);
  Message("\n");
  for (int k = 0; k <= order; ++k) Message("b[%d] = %lf ", k, b[k]);
  Message("\n");
}

void ReportAutoOffset(const double estimates[2]) {
  // The correction is the estimate with its sign turned: an estimate of 0.25 is shown as -0.25.
  Message("\n\nオフセット自動補正値 左: %lf 右 %lf\n", -estimates[0], -estimates[1]);
}

// The name is used for kOpen only; kNone prints nothing.
void PrintMixFileRefusal(const MixFileRefusal& refusal, const std::string& name) {
  switch (refusal.kind) {
    case MixFileRefusal::Kind::kHeader:
      ErrorText(refusal.header_error);
      break;
    case MixFileRefusal::Kind::kChannels:
      Error("フォーマットが異なります");
      break;
    case MixFileRefusal::Kind::kOpen:
      Error("ファイル %s をオープン出来ません\n", name.c_str());
      break;
    case MixFileRefusal::Kind::kNone:
      break;
  }
}

}  // namespace sondrix
