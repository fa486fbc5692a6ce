// The characteristic files of the filters (-firout, -iirout, -eqout, -dynout,
// -adpout) as data: the lines and the text files of such a run in their
// order, made here and put out by the engine (engine/stage_reports.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

enum class ResponseLine { kBlank, kFirDone, kEqDone, kAdaptiveDone };
enum class ResponseFileKind { kImpulse, kCharacteristic, kDynamics };

// One line to print, or one file to write (and report).
struct ResponseStep {
  bool is_file = false;
  ResponseLine line = ResponseLine::kBlank;
  ResponseFileKind kind = ResponseFileKind::kImpulse;
  std::string path;
  std::string text;
};
using ResponseReport = std::vector<ResponseStep>;

void AddLine(ResponseReport& report, ResponseLine line);
void AddFile(ResponseReport& report, ResponseFileKind kind, std::string path, std::string text);

// The impulse file (one coefficient a line) and the magnitude file (dB every
// 50 Hz) of the FIR-type filters, after a blank line. Either path may be
// empty (that file is left out). The sample rate comes from the format.
void AddResponseFiles(ResponseReport& report, const std::string& impulsePath,
                      const std::string& charaPath, const Complex* coefficients, uint32_t count,
                      const WavFormat& format);

// The two files of a coefficient set, prefix + stem + "impulse.txt" and
// "chara.txt", then the line that says they are done.
ResponseReport CoefficientResponse(const std::string& prefix, const char* stem,
                                   const Complex* coefficients, uint32_t count,
                                   const WavFormat& format, ResponseLine done);

// Appends printf-formatted text.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sondrix
