/*
 * Builds a filter's response report in memory as a list of steps, doing no output itself.
 * CoefficientResponse starts the list, AddResponseFiles adds a blank line and up to two files,
 * whose text AppendFormat grows row by row, and the done line closes it. Steps are only ever
 * appended, so call order is report order.
 */
#include "filters/response_file.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <utility>

namespace sondrix {

void AppendFormat(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // The size excludes the terminating zero, so 255 characters still fit in line, while 256 take
  // the second pass below.
  const int size = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (size < 0) return;
  if (static_cast<size_t>(size) < sizeof line) {
    text.append(line, static_cast<size_t>(size));
    return;
  }
  std::string big(static_cast<size_t>(size) + 1, '\0');
  // The first vsnprintf used up args, so the list must be started again before the second pass.
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  text.append(big.data(), static_cast<size_t>(size));
}

void AddLine(ResponseReport& report, ResponseLine line) {
  ResponseStep step;
  step.line = line;
  report.push_back(std::move(step));
}

void AddFile(ResponseReport& report, ResponseFileKind kind, std::string path, std::string text) {
  ResponseStep step;
  step.is_file = true;
  step.kind = kind;
  step.path = std::move(path);
  step.text = std::move(text);
  report.push_back(std::move(step));
}

void AddResponseFiles(ResponseReport& report, const std::string& impulsePath,
                      const std::string& charaPath, const Complex* c, uint32_t count,
                      const WavFormat& format) {
  AddLine(report, ResponseLine::kBlank);
  if (!impulsePath.empty()) {
    std::string text;
    // Only the real parts are written; a count of 0 still adds the file, with empty text.
    for (uint32_t k = 0; k < count; ++k) AppendFormat(text, "%4d %lf\n", static_cast<int>(k), c[k].re);
    AddFile(report, ResponseFileKind::kImpulse, impulsePath, std::move(text));
  }
  if (charaPath.empty()) return;
  const uint32_t rate = format.nSamplesPerSec;
  const double fs = static_cast<double>(rate);
  std::string text;
  // Half the rate itself is excluded: 44100 gives 0 to 22000 Hz, 441 rows.
  for (uint32_t f = 0; f < rate / 2; f += 50)
    AppendFormat(text, "%5d %lf\n", static_cast<int>(f),
                 20.0 * std::log10(ResponseMagnitude(c, count, static_cast<double>(f), fs)));
  AddFile(report, ResponseFileKind::kCharacteristic, charaPath, std::move(text));
}

ResponseReport CoefficientResponse(const std::string& prefix, const char* stem,
                                   const Complex* coefficients, uint32_t count,
                                   const WavFormat& format, ResponseLine done) {
  ResponseReport report;
  const std::string base = prefix + stem;
  AddResponseFiles(report, base + "impulse.txt", base + "chara.txt", coefficients, count, format);
  AddLine(report, done);
  return report;
}

}  // namespace sondrix
