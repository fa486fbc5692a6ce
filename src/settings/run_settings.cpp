#include "settings/run_settings.h"

#include <algorithm>

#include "wav/data_length.h"

namespace sondrix {

RunSettings g_Settings;

void ResetRunSettings() { g_Settings = RunSettings(); }

bool ReadsToTheEnd(const RunSettings& s) {
  if (!s.bEndless) return false;
  // The parser turns -endless on for standard input, but only the user can
  // ask for it on a file; a header on standard input says how long it is,
  // unless the user typed -endless to read past it.
  if (!s.bStdin || s.bHeadOfs) return true;
  if (std::find(s.GivenOptions.begin(), s.GivenOptions.end(), "-endless") != s.GivenOptions.end()) return true;
  return IsUnknownDataSize(s.nDataSize);
}

}  // namespace sondrix
