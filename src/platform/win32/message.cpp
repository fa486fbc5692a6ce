#include "platform/message.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/win32/win32_headers.h"

namespace sondrix {
namespace {

int g_charset = -1;  // -1: not decided yet

bool NameMeansUtf8(const char* s) {
  if (!s) return false;
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// One character to code page 932; false when it has no exact CP932 form.
bool ToCp932(const char* utf8, size_t len, std::string& out) {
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

void WriteStderr(const char* data, size_t size) {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  while (size > 0) {
    DWORD put = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!::WriteFile(err, data, want, &put, nullptr) || put == 0) return;  // nowhere to report it
    data += put;
    size -= put;
  }
}

}  // namespace

// The console of this platform shows code page 932: CP932 unless
// SONDRIX_CHARSET asks for UTF-8.
Charset MessageCharset() {
  if (g_charset < 0) {
    const char* forced = std::getenv("SONDRIX_CHARSET");
    g_charset = (forced && *forced && NameMeansUtf8(forced)) ? 1 : 0;
  }
  return g_charset == 1 ? Charset::Utf8 : Charset::Cp932;
}

void ResetMessageCharsetForTest() { g_charset = -1; }

std::string ConvertForConsole(const std::string& utf8, Charset charset) {
  if (charset == Charset::Utf8) return utf8;
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = Utf8Length(c);
    if (i + len > utf8.size()) len = 1;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
        len = 1;  // broken sequence: only the lead byte is lost
        break;
      }
    }
    if (len == 1 || !ToCp932(utf8.data() + i, len, out)) out += '?';
    i += len;
  }
  return out;
}

void MessageText(const std::string& text) {
  std::string out = ConvertForConsole(text, MessageCharset());
  WriteStderr(out.data(), out.size());
}

void MessageV(const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = __mingw_vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    MessageText(std::string(small, static_cast<size_t>(n)));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  __mingw_vsnprintf(big.data(), big.size(), format, args);
  MessageText(std::string(big.data(), static_cast<size_t>(n)));
}

void Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageV(format, args);
  va_end(args);
}

}  // namespace sondrix
