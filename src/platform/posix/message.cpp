#include "platform/message.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sondrix {
namespace {

int g_charset = -1;  // -1: not decided yet

bool NameMeansUtf8(const char* s) {
  if (!s) return false;
  std::string v(s);
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

bool LocaleIsUtf8() {
  // The locale environment in the usual order of precedence.
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return NameMeansUtf8(v);
  }
  return false;
}

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing stderr
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

Charset MessageCharset() {
  if (g_charset < 0) {
    const char* forced = std::getenv("SONDRIX_CHARSET");
    if (forced && *forced) {
      g_charset = NameMeansUtf8(forced) ? 1 : 0;
    } else {
      g_charset = (::isatty(2) && LocaleIsUtf8()) ? 1 : 0;
    }
  }
  return g_charset == 1 ? Charset::Utf8 : Charset::Cp932;
}

void ResetMessageCharsetForTest() { g_charset = -1; }

std::string ConvertForConsole(const std::string& utf8, Charset charset) {
  if (charset == Charset::Utf8) return utf8;
  std::string out;
  out.reserve(utf8.size());
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter: keep ASCII, replace the rest.
    for (size_t i = 0; i < utf8.size();) {
      unsigned char c = static_cast<unsigned char>(utf8[i]);
      out += c < 0x80 ? static_cast<char>(c) : '?';
      i += Utf8Length(c);
    }
    return out;
  }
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
    char in_buf[4];
    std::memcpy(in_buf, utf8.data() + i, len);
    char out_buf[8];
    char* in_p = in_buf;
    char* out_p = out_buf;
    size_t in_left = len, out_left = sizeof out_buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0) {
      out += '?';
      // A stray byte is skipped alone, a whole sequence otherwise.
    } else {
      out.append(out_buf, static_cast<size_t>(out_p - out_buf));
    }
    i += len;
  }
  iconv_close(cd);
  return out;
}

void MessageText(const std::string& text) {
  std::string out = ConvertForConsole(text, MessageCharset());
  WriteAll(2, out.data(), out.size());
}

void MessageV(const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    MessageText(std::string(small, static_cast<size_t>(n)));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, args);
  MessageText(std::string(big.data(), static_cast<size_t>(n)));
}

void Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageV(format, args);
  va_end(args);
}

}  // namespace sondrix
