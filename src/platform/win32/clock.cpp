/*
 * Copies the system's local wall-clock time field by field and suspends the calling thread for
 * waits.
 */
#include "platform/clock.h"

#include "platform/win32/win32_headers.h"

namespace sondrix {

LocalTime GetLocalTimeNow() {
  SYSTEMTIME st;
  ::GetLocalTime(&st);
  LocalTime lt;
  lt.wYear = st.wYear;
  lt.wMonth = st.wMonth;
  lt.wDayOfWeek = st.wDayOfWeek;
  lt.wDay = st.wDay;
  lt.wHour = st.wHour;
  lt.wMinute = st.wMinute;
  lt.wSecond = st.wSecond;
  lt.wMilliseconds = st.wMilliseconds;
  return lt;
}

void SleepMs(int milliseconds) {
  // Cast to DWORD, a negative count would wait for weeks; -1 would be INFINITE.
  if (milliseconds <= 0) return;
  ::Sleep(static_cast<DWORD>(milliseconds));
}

void SettleWait(int milliseconds) { SleepMs(milliseconds); }

}  // namespace sondrix
