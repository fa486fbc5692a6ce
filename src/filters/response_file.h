// The characteristic text files shared by the FIR-type filters: an impulse
// file (one coefficient a line) and a magnitude file (dB every 50 Hz).
#pragma once

#include <cstdint>
#include <string>

#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

// Either path may be empty (that file is not written). The sample rate comes
// from the format. A file that cannot be created costs only its message.
void WriteResponseFiles(const std::string& impulsePath, const std::string& charaPath,
                        const Complex* coefficients, uint32_t count, const WavFormat& format);

// "<directory><separator><name>": the directory already ends in a separator,
// so the separator appears twice, which the file system accepts.
std::string ResponseFilePath(const std::string& directory, const char* name);

// Writes text under path, replacing a file there as a whole; false (and
// nothing left behind) when it cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text);

// WriteTextFile, then the message done (its one %s is the path) or, when the
// file cannot be written, the message that it cannot be opened.
void WriteTextFileAndReport(const std::string& path, const std::string& text, const char* done);

// Appends printf-formatted text.
void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace sondrix
