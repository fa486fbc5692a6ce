#include "platform/clock.h"

#include <time.h>

#include <cerrno>

namespace sondrix {

LocalTime GetLocalTimeNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm t{};
  localtime_r(&ts.tv_sec, &t);
  LocalTime lt;
  lt.wYear = static_cast<uint16_t>(t.tm_year + 1900);
  lt.wMonth = static_cast<uint16_t>(t.tm_mon + 1);
  lt.wDayOfWeek = static_cast<uint16_t>(t.tm_wday);
  lt.wDay = static_cast<uint16_t>(t.tm_mday);
  lt.wHour = static_cast<uint16_t>(t.tm_hour);
  lt.wMinute = static_cast<uint16_t>(t.tm_min);
  lt.wSecond = static_cast<uint16_t>(t.tm_sec);
  lt.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return lt;
}

void SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec req{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

// Nothing on this platform waits for a file to settle.
void SettleWait(int /*milliseconds*/) {}

}  // namespace sondrix
