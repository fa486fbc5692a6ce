// Local time and sleeping.
#pragma once

#include <cstdint>

namespace sondrix {

// Local date and time, field by field.
struct LocalTime {
  uint16_t wYear = 0;
  uint16_t wMonth = 0;
  uint16_t wDayOfWeek = 0;  // 0 = Sunday
  uint16_t wDay = 0;
  uint16_t wHour = 0;
  uint16_t wMinute = 0;
  uint16_t wSecond = 0;
  uint16_t wMilliseconds = 0;
};

LocalTime GetLocalTimeNow();
void SleepMs(int milliseconds);

// The pause before and after file work that the Windows console needs (a
// finished copy, normalising, fades): sleeps there, and nothing on POSIX.
void SettleWait(int milliseconds);

}  // namespace sondrix
