#include "filters/response_file.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "platform/file.h"
#include "platform/message.h"
#include "platform/process.h"

namespace sondrix {

void AppendFormat(std::string& text, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  const int size = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (size < 0) return;
  if (static_cast<size_t>(size) < sizeof line) {
    text.append(line, static_cast<size_t>(size));
    return;
  }
  std::string big(static_cast<size_t>(size) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(big.data(), big.size(), format, args);
  va_end(args);
  text.append(big.data(), static_cast<size_t>(size));
}

// Runs at the same time in one directory write the same names: each writes a
// file of its own and renames it over the name, so what lies there is always
// one run's whole text (written over in place, a shorter text left the end
// of a longer one behind it).
bool WriteTextFile(const std::string& path, const std::string& text) {
  const std::string temp = path + "." + std::to_string(OwnProcessId()) + ".tmp";
  const FileHandle file = OpenFile(temp, OpenMode::kCreate);
  if (file == kNoFile) return false;
  const bool written = WriteAll(file, text.data(), text.size());
  CloseFile(file);
  if (written && MoveFile(temp, path)) return true;
  DeleteFile(temp);
  return false;
}

void WriteTextFileAndReport(const std::string& path, const std::string& text, const char* done) {
  if (WriteTextFile(path, text))
    Message(done, path.c_str());
  else
    Error("\n%s を開けません\n", path.c_str());
}

std::string ResponseFilePath(const std::string& directory, const char* name) {
  return directory + kPathSeparator + name;
}

void WriteResponseFiles(const std::string& impulsePath, const std::string& charaPath,
                        const Complex* c, uint32_t count, const WavFormat& format) {
  Message("\n");
  if (!impulsePath.empty()) {
    std::string text;
    for (uint32_t k = 0; k < count; ++k) AppendFormat(text, "%4d %lf\n", static_cast<int>(k), c[k].re);
    WriteTextFileAndReport(impulsePath, text, N_("\n%s にインパルス応答値を出力しました\n"));
  }
  if (charaPath.empty()) return;
  const uint32_t rate = format.nSamplesPerSec;
  const double fs = static_cast<double>(rate);
  std::string text;
  for (uint32_t f = 0; f < rate / 2; f += 50)
    AppendFormat(text, "%5d %lf\n", static_cast<int>(f),
                 20.0 * std::log10(ResponseMagnitude(c, count, static_cast<double>(f), fs)));
  WriteTextFileAndReport(charaPath, text, N_("%s にフィルタ特性を出力しました\n"));
}

}  // namespace sondrix
