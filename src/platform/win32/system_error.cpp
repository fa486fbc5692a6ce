/*
 * Turns the calling thread's last Win32 error into English text where the system has one; call it
 * before another API call can overwrite the code.
 */
#include "platform/system_error.h"

#include "platform/win32/win32_headers.h"

namespace sondrix {

std::string LastSystemErrorText() {
  const DWORD err = ::GetLastError();
  if (err == 0) return "unknown error";
  char buf[512];
  DWORD n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             err, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), buf, sizeof buf,
                             nullptr);
  // No English text came back: language 0 lets the system pick one by its own search order.
  if (n == 0) {
    n = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
                         0, buf, sizeof buf, nullptr);
  }
  if (n == 0) return "error " + std::to_string(err);
  // The system's texts end in a full stop and a line break.
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ' || buf[n - 1] == '.'))
    --n;
  return std::string(buf, n);
}

}  // namespace sondrix
