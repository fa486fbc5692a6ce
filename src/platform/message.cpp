// The OS-free part of console messages: the charset decision, UTF-8 to CP932
// conversion a character at a time, and printf-like formatting. The OS calls
// are in the backend (see message_backend.h).
#include "platform/message.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "platform/message_backend.h"

namespace sondrix {
namespace {

// Turns message texts into console bytes. The printf-like entry points meet in FormatTo, which
// applies the quiet filter, translates the format and expands the arguments; texts that are
// already formatted skip translation and expansion. Both routes end in Write, which converts the
// finished UTF-8 to the console's charset and hands it to the backend's stream writer. The charset
// is decided on first use and kept in g_charset until the test reset.
int g_charset = -1;  // -1: not decided yet
std::atomic<bool> g_quiet{false};

// Length of the UTF-8 sequence that starts with byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
  // Only the lead byte is judged here: 0xE3 masked with 0xF0 gives 0xE0, so 3. A continuation byte
  // such as 0x81 matches no mask and counts as 1. The caller checks the bytes that follow.
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

// True when a charset name says UTF-8 ("utf-8", "UTF8", ...).
bool NameMeansUtf8(const char* name) {
  std::string v(name);
  // tolower is undefined for negative values other than EOF, hence the cast through unsigned char.
  for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
}

}  // namespace

bool message_backend::CodesetMeansCp932(const char* codeset) {
  if (!codeset) return false;
  std::string v;
  for (const char* p = codeset; *p; ++p) {
    // Separators are skipped and case is folded, so "Shift_JIS" becomes "shiftjis" and
    // "Windows-31J" becomes "windows31j". The result must then equal a listed name in full.
    if (*p == '-' || *p == '_') continue;
    v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  for (const char* name : {"sjis", "shiftjis", "cp932", "windows31j", "mskanji", "pck"}) {
    if (v == name) return true;
  }
  return false;
}

std::string message_backend::LocaleNameCodeset(const char* locale_name) {
  if (!locale_name) return "";
  const std::string name(locale_name);
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return "";
  // For "ja_JP.SJIS@x" the dot is at 5 and the @ at 10, so 4 characters are taken. Without an @,
  // npos makes the count huge and substr stops at the end of the name.
  return name.substr(dot + 1, name.find('@', dot) - dot - 1);
}

Charset MessageCharset() {
  if (g_charset < 0) {
    const char* forced = std::getenv("SONDRIX_CHARSET");
    // An empty variable counts as unset. Any other value that doesn't name UTF-8 selects CP932.
    if (forced && *forced) {
      g_charset = NameMeansUtf8(forced) ? 1 : 0;
    } else {
      g_charset = message_backend::ConsoleWantsUtf8() ? 1 : 0;
    }
  }
  return g_charset == 1 ? Charset::Utf8 : Charset::Cp932;
}

void ResetMessageCharsetForTest() { g_charset = -1; }

std::string ConvertForConsole(const std::string& utf8, Charset charset) {
  if (charset == Charset::Utf8) return utf8;
  std::string out;
  out.reserve(utf8.size());
  message_backend::Cp932Converter converter;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    size_t len = Utf8Length(c);
    // A sequence cut off by the end of the text must not be read past it, so its bytes are taken
    // singly.
    if (i + len > utf8.size()) len = 1;
    for (size_t k = 1; k < len; ++k) {
      if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80) {
        len = 1;  // broken sequence: only the lead byte is taken
        break;
      }
    }
    // A stray byte is taken alone, a whole sequence otherwise.
    if (len == 1) {
      message_backend::AppendStrayByte(c, out);
    } else if (!converter.Append(utf8.data() + i, len, out)) {
      out += '?';
    }
    // After a broken sequence this advances by one byte, so the next byte is examined afresh: in
    // E3 41 the E3 is stray and the "A" survives.
    i += len;
  }
  return out;
}

void SetQuietMessages(bool quiet) { g_quiet.store(quiet); }
bool QuietMessages() { return g_quiet.load(); }

namespace {

void Write(MessageStream stream, const std::string& text) {
  std::string out = ConvertForConsole(text, MessageCharset());
  if (stream == MessageStream::kStdout) {
    message_backend::WriteStdout(out.data(), out.size());
  } else {
    message_backend::WriteStderr(out.data(), out.size());
  }
}

// Reports on standard error are what quiet mode leaves out.
bool Dropped(MessageStream stream, MessageClass message_class) {
  return stream == MessageStream::kStderr && message_class == MessageClass::kReport && g_quiet.load();
}

void FormatTo(MessageStream stream, MessageClass message_class, const char* format, va_list args) {
  // Tested before any formatting, so a dropped report costs neither translation nor expansion.
  if (Dropped(stream, message_class)) return;
  char small[1024];
  format = Translate(format);
  va_list copy;
  // A va_list can't be walked twice: the first pass uses the copy, which leaves args intact for a
  // second pass into the larger buffer.
  va_copy(copy, args);
  int n = message_backend::FormatV(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return;
  // n leaves out the terminating NUL, so 1023 characters still fit in small, while 1024 need the
  // vector of 1025.
  if (static_cast<size_t>(n) < sizeof small) {
    Write(stream, std::string(small, static_cast<size_t>(n)));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  message_backend::FormatV(big.data(), big.size(), format, args);
  Write(stream, std::string(big.data(), static_cast<size_t>(n)));
}

}  // namespace

void MessageTextTo(MessageStream stream, const std::string& text) {
  if (!Dropped(stream, MessageClass::kReport)) Write(stream, text);
}

void MessageText(const std::string& text) { MessageTextTo(MessageStream::kStderr, text); }
// Goes straight to Write, since quiet mode holds back reports only.
void WarningText(const std::string& text) { Write(MessageStream::kStderr, text); }
void ErrorText(const std::string& text) { Write(MessageStream::kStderr, text); }

void MessageVTo(MessageStream stream, const char* format, va_list args) {
  FormatTo(stream, MessageClass::kReport, format, args);
}

void MessageV(const char* format, va_list args) { MessageVTo(MessageStream::kStderr, format, args); }

void ClassedMessageV(MessageClass message_class, const char* format, va_list args) {
  FormatTo(MessageStream::kStderr, message_class, format, args);
}

void MessageTo(MessageStream stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageVTo(stream, format, args);
  va_end(args);
}

void Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  MessageV(format, args);
  va_end(args);
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ClassedMessageV(MessageClass::kWarning, format, args);
  va_end(args);
}

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ClassedMessageV(MessageClass::kError, format, args);
  va_end(args);
}

}  // namespace sondrix
