// Console messages. Every module prints through Message; source texts are
// Japanese UTF-8, shown in English where the locale asks for it (from the
// catalog po/en.po) and converted to the console's charset on the way out
// (see the README for the rules).
#pragma once

#include <cstdarg>
#include <string>

namespace sondrix {

enum class Charset { Cp932, Utf8 };
enum class Language { Japanese, English };

// Messages go to standard error; standard output takes only the texts a user
// asked to have there (--help, --version), since it otherwise carries audio.
enum class MessageStream { kStderr, kStdout };

// Message classes. Every line on standard error is one of three classes,
// and the routine that prints it says which; quiet mode (-q) keeps only the
// last two:
//   Message, MessageText    a report: progress, the settings and the input's
//                           format as read, what is being done, that it is done.
//   Warning, WarningText    the run goes on, but not quite as asked: a value
//                           clamped or misread, a setting switched off or
//                           left unused, clipping, an input that ended early.
//   Error, ErrorText        why the run, or a step of it, fails.
// So a new message is a Warning when the result differs from what the user
// asked for, an Error when the run fails with it, and a Message otherwise.
// A warning or error line names what it is about (file, option, command):
// under -q it stands alone, without the report lines above it.
enum class MessageClass { kReport, kWarning, kError };

// Quiet mode: reports are dropped, warnings and errors still printed.
// Standard output (MessageTo kStdout: --help, --version) is never dropped.
void SetQuietMessages(bool quiet);
bool QuietMessages();

// printf-like; the text goes to the standard error stream. The format is the
// Japanese text: Message prints its English form when that is the language.
// Numbers are always formatted in the "C" locale.
#ifdef _WIN32
// The Windows build formats with the C99 printf of mingw-w64, not msvcrt's.
void Message(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
void MessageV(const char* format, va_list args);

// The same for the other two classes (see above).
#ifdef _WIN32
void Warning(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
#else
void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif
void ClassedMessageV(MessageClass message_class, const char* format, va_list args);

// The same on either stream.
#ifdef _WIN32
void MessageTo(MessageStream stream, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
void MessageTo(MessageStream stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif
void MessageVTo(MessageStream stream, const char* format, va_list args);

// Writes text that is already formatted (never used as a format) as it is;
// a text of the program's own goes through Translate first.
void MessageText(const std::string& text);
void MessageTextTo(MessageStream stream, const std::string& text);
void WarningText(const std::string& text);
void ErrorText(const std::string& text);

// The English form of a Japanese text of the program when the messages are
// English (and the text is in the catalog), else the text itself. For texts
// that are not Message formats: error texts built for a caller, table lines.
const char* Translate(const char* japanese);

// Marks a text for the catalog where it is only stored (a table, a constant),
// as gettext's N_: it is translated where it is printed.
constexpr const char* N_(const char* text) { return text; }

// The language of the messages: SONDRIX_LANG (ja | en) wins. On POSIX the
// first "ja" or "en" entry of LANGUAGE comes next, then Japanese for a locale
// of the messages (LC_ALL, LC_MESSAGES, LANG) naming "ja", and English for
// every other, C, POSIX and none included. On Windows the gettext rules:
// Japanese for a "ja" locale and for C, POSIX or none, LANGUAGE read only
// outside C, English for any other language.
Language MessageLanguage();

// The charset of the messages: SONDRIX_CHARSET (cp932 | utf-8) wins; else on
// POSIX CP932 for a Shift-JIS locale and UTF-8 for every other, on Windows
// the console's CP932.
Charset MessageCharset();

// Converts UTF-8 text to the given charset; characters that cannot be
// converted become "?". Bytes that are no UTF-8 become "?" on POSIX; on
// Windows they are names in the system's code page and pass unchanged.
std::string ConvertForConsole(const std::string& utf8, Charset charset);

// Only for tests: forget the cached charset and language decisions.
void ResetMessageCharsetForTest();
void ResetMessageLanguageForTest();

}  // namespace sondrix
