// POSIX side of console messages: the locale's codeset decides the charset,
// iconv converts to CP932, write(2) puts the bytes on stderr (or stdout).
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_backend.h"

namespace sondrix::message_backend {
namespace {

// Whether the character-type locale of the environment is Shift-JIS. The
// locale is opened on its own (the program's locale stays "C", for numbers);
// one that is not installed is judged by its name, as "ja_JP.SJIS".
bool LocaleIsShiftJis() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const bool sjis = CodesetMeansCp932(::nl_langinfo_l(CODESET, locale));
    ::freelocale(locale);
    return sjis;
  }
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return CodesetMeansCp932(LocaleNameCodeset(v).c_str());
  }
  return false;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

// CP932 only for a Shift-JIS locale; every other one (UTF-8, and C/POSIX,
// whose terminals are UTF-8 in practice) gets UTF-8, on every stream alike.
bool ConsoleWantsUtf8() { return !LocaleIsShiftJis(); }

// Text here is UTF-8: a byte outside it is an odd byte of a file name.
void AppendStrayByte(unsigned char, std::string& out) { out += '?'; }

int FormatV(char* buffer, size_t size, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

namespace {

void WriteFd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

void WriteStderr(const char* data, size_t size) { WriteFd(2, data, size); }
void WriteStdout(const char* data, size_t size) { WriteFd(1, data, size); }

Cp932Converter::Cp932Converter() : handle_(iconv_open("CP932", "UTF-8")) {}

Cp932Converter::~Cp932Converter() {
  if (static_cast<iconv_t>(handle_) != kNoConverter) iconv_close(static_cast<iconv_t>(handle_));
}

bool Cp932Converter::Append(const char* utf8, size_t len, std::string& out) {
  iconv_t cd = static_cast<iconv_t>(handle_);
  if (cd == kNoConverter) return false;  // no converter: only ASCII survives
  char in_buf[4];
  if (len > sizeof in_buf) return false;
  std::memcpy(in_buf, utf8, len);
  char out_buf[8];
  char* in_p = in_buf;
  char* out_p = out_buf;
  size_t in_left = len, out_left = sizeof out_buf;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1) || in_left != 0) {
    return false;
  }
  out.append(out_buf, static_cast<size_t>(out_p - out_buf));
  return true;
}

}  // namespace sondrix::message_backend
