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

}  // namespace sondrix
