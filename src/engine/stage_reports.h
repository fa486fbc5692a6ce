// What the stages tell, printed for them: their refusals (and the mixing
// file's), the set-up printout of the IIR coefficients, the automatic
// offset's corrections, and the characteristic files they make (written
// here, with their messages).
#pragma once

#include <string>

#include "filters/design_error.h"
#include "filters/response_file.h"
#include "wav/mix_file.h"

namespace sondrix {

// The message of a refusal (translated), ending in a line end.
const char* DesignErrorText(DesignError error);

// The path prefix of the characteristic files in directory, which ends in
// a separator: one more separator follows, which the file system accepts.
std::string ResponsePrefix(const std::string& directory);

// Prints the lines and writes the files of report in their order, each file
// with its message once written or the message that it cannot be opened (a
// file that cannot be created costs only its message).
void PutOutResponse(const ResponseReport& report);

// Writes text under path, replacing a file there as a whole; false (and
// nothing left behind) when it cannot be written.
bool WriteTextFile(const std::string& path, const std::string& text);

void PrintIirCoefficients(const double* a, const double* b, int order);

// The end-of-run report of the corrections applied (the negated estimates).
void ReportAutoOffset(const double estimates[2]);

// The message of the mixing file's refusal.
void PrintMixFileRefusal(const MixFileRefusal& refusal, const std::string& name);

}  // namespace sondrix
