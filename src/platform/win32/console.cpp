/*
 * Takes one stdin byte per ReadFile call, 0..255; failure or a zero-byte read gives -1.
 */
#include "platform/console.h"

#include "platform/win32/win32_headers.h"

namespace sondrix {

int ReadStdinByte() {
  unsigned char c = 0;
  DWORD got = 0;
  if (!::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) || got != 1) return -1;
  return c;
}

}  // namespace sondrix
