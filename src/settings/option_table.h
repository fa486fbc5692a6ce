// The option table: every option the command line knows, how many argument
// entries follow it, and how it fills RunSettings. Numbers are never refused:
// they are converted (text without a number reads 0) and clamped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "settings/argument_table.h"
#include "settings/run_settings.h"

namespace sondrix {

// Signed 32-bit decimal: leading white space, an optional sign, digits up to
// the first other character. No digits -> 0; beyond the 32-bit range the
// value saturates.
int32_t ReadInteger(const std::string& text);
// Real: as ReadInteger, with an optional fraction and exponent (".5", "1e3").
// Never yields NaN; an overflowing exponent gives an infinity.
double ReadReal(const std::string& text);
// The same number read from position p on, with no white space skipped there
// (for callers that skip their own).
double ReadRealAt(const std::string& text, size_t p);
// Where the number that ReadInteger (or ReadHandle, ReadBytePosition) and
// ReadReal take from text ends; npos when the text holds no number.
size_t IntegerEnd(const std::string& text);
size_t RealEnd(const std::string& text);
// Unsigned 32-bit decimal (window or descriptor numbers).
uint32_t ReadHandle(const std::string& text);
// 64-bit decimal, a negative one in two's complement (byte positions: the
// cut check keeps their low 32 bits on an input that ends within them).
uint64_t ReadBytePosition(const std::string& text);
// Seconds: the clock form h:m:s is taken as it is; any other text is read
// as a real and clamped into [lo, hi].
double ReadTime(const std::string& text, double lo, double hi);

// A level written in dB relative to full scale: a number followed by "dB"
// (any case, blanks allowed between). Its value in dBFS; nothing otherwise.
std::optional<double> ReadDbLevel(const std::string& text);

int32_t ClampInteger(int32_t value, int32_t lo, int32_t hi);
double ClampReal(double value, double lo, double hi);

// Result of a list option whose values run into the file names (its message
// is printed).
constexpr int kListFailed = -1;

// The argument count of options whose count depends on their first argument.
constexpr int kListArgs = -1;

enum class OptionScope {
  kAnywhere,
  kFirstPassOnly,  // -f, -fmap: replaced while the table is built
  kFirstEntryOnly, // -info: ends parsing, only as entry 1
};

struct OptionSpec {
  const char* name;
  int args;  // entries that follow the option, or kListArgs
  OptionScope scope;
  // Fixed count: reads table entries at+1 .. at+args.
  void (*set)(const ArgumentTable& table, int at, RunSettings& s);
  // kListArgs: returns the entries taken after the option, or kListFailed.
  int (*set_list)(const ArgumentTable& table, int at, RunSettings& s);
};

// Exact, case-sensitive match; nullptr for an unknown name.
const OptionSpec* FindOption(const std::string& name);

// The whole table (for listing and tests).
const OptionSpec* OptionTable();
int OptionTableSize();

// Applies the option in entry at of the table. Returns the number of
// argument entries it took, or kListFailed.
int ApplyOption(const OptionSpec& option, const ArgumentTable& table, int at, RunSettings& s);

}  // namespace sondrix
