// What each OS backend (posix/, win32/) supplies to the shared message code
// in platform/message.cpp: the console's own charset choice, the printf
// formatter, one-character CP932 conversion and the raw writes to stderr and
// stdout.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace sondrix::message_backend {

// True when a codeset name is Shift-JIS or its Microsoft form ("SHIFT_JIS",
// "SJIS", "CP932", "WINDOWS-31J", ...). Shared, for the backends that read
// locales.
bool CodesetMeansCp932(const char* codeset);

// The codeset part of a locale name: "SJIS" of "ja_JP.SJIS@x"; empty if none.
std::string LocaleNameCodeset(const char* locale_name);

// The charset the console wants when SONDRIX_CHARSET does not say: true for UTF-8.
bool ConsoleWantsUtf8();

// vsnprintf with the formatting rules of Message() on this platform.
int FormatV(char* buffer, size_t size, const char* format, va_list args);

// Writes all of the bytes to the standard error stream; a failing stderr is
// ignored (there is nowhere left to report it).
void WriteStderr(const char* data, size_t size);
void WriteStdout(const char* data, size_t size);

// Appends what a byte that starts no UTF-8 character stands for.
void AppendStrayByte(unsigned char byte, std::string& out);

// Converts one whole UTF-8 character at a time to code page 932, for the
// length of one ConvertForConsole call.
class Cp932Converter {
 public:
  Cp932Converter();
  ~Cp932Converter();
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  // Appends the CP932 form of the character utf8[0, len) to out; false (and
  // nothing appended) when it has no exact CP932 form.
  bool Append(const char* utf8, size_t len, std::string& out);

 private:
  void* handle_ = nullptr;  // the backend's converter, if it needs one
};

}  // namespace sondrix::message_backend
