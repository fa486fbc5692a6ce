// Clock times h:m:s, and the time reader that takes them or a clamped real.
#include <cmath>
#include <cstring>

#include "fuzz_support.h"
#include "settings/option_table.h"
#include "settings/settings_text.h"

using namespace sondrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double seconds = -12345.0;
  const bool clock = ParseClockTime(text, seconds);
  size_t colons = 0;
  for (char c : text) colons += c == ':';
  // Exactly two colons make a clock time, whatever stands between them.
  FUZZ_CHECK(clock == (colons == 2));
  // A clock time is taken as it is (even an infinity or worse); any other
  // text is clamped.
  const double t = ReadTime(text, 0.0, 86400.0);
  if (clock) {
    FUZZ_CHECK(std::memcmp(&t, &seconds, sizeof t) == 0);
  } else {
    FUZZ_CHECK(t >= 0.0 && t <= 86400.0);
  }
  return 0;
}
