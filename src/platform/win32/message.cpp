// Windows side of console messages: the console shows code page 932, the
// Win32 conversions make CP932, WriteFile puts the bytes on stderr (or stdout).
#include <cstdio>

#include "platform/message_backend.h"
#include "platform/win32/win32_headers.h"

namespace sondrix::message_backend {

// The console of this platform shows code page 932: CP932 unless
// SONDRIX_CHARSET asks for UTF-8.
bool ConsoleWantsUtf8() { return false; }

// A byte that is no UTF-8 is text of the system's code page (a name from the
// command line, a settings file or a mapping): the console shows it as it is.
void AppendStrayByte(unsigned char byte, std::string& out) { out += static_cast<char>(byte); }

// The Windows build formats with the C99 printf of mingw-w64, not msvcrt's.
int FormatV(char* buffer, size_t size, const char* format, va_list args) {
  return __mingw_vsnprintf(buffer, size, format, args);
}

namespace {

void WriteHandle(DWORD which, const char* data, size_t size) {
  HANDLE handle = ::GetStdHandle(which);
  while (size > 0) {
    DWORD put = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!::WriteFile(handle, data, want, &put, nullptr) || put == 0) return;
    data += put;
    size -= put;
  }
}

}  // namespace

void WriteStderr(const char* data, size_t size) { WriteHandle(STD_ERROR_HANDLE, data, size); }
void WriteStdout(const char* data, size_t size) { WriteHandle(STD_OUTPUT_HANDLE, data, size); }

Cp932Converter::Cp932Converter() = default;
Cp932Converter::~Cp932Converter() = default;

bool Cp932Converter::Append(const char* utf8, size_t len, std::string& out) {
  wchar_t wide[4];
  int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, static_cast<int>(len), wide, 4);
  if (n <= 0) return false;
  char bytes[8];
  BOOL lossy = FALSE;
  int m = ::WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, n, bytes, sizeof bytes, nullptr,
                                &lossy);
  if (m <= 0 || lossy) return false;
  out.append(bytes, static_cast<size_t>(m));
  return true;
}

}  // namespace sondrix::message_backend
