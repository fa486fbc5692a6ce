/*
 * Maps each command-line option to a small setter that reads its arguments and stores them in the
 * run settings. A caller looks a name up with FindOption and passes the row to ApplyOption, which
 * runs the setter and returns how many argument entries it used. The setters fetch numbers through
 * helpers that convert, clamp and record a warning in the settings, so a bad number does not stop
 * the run here. Several options write the same fields, so the order in which they are applied
 * matters: the later one wins. The readers after the table are also what the number warnings use
 * to find where a number ends.
 */
#include "settings/sample_format_names.h"
#include "settings/option_table.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "platform/message.h"
#include "settings/number_warnings.h"
#include "settings/settings_text.h"

namespace sondrix {
namespace {

// A fixed set instead of std::isspace, which depends on the locale and is undefined for negative
// char values. BlanksFrom in the number warnings skips the same six characters, and the two sets
// have to stay equal.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips white space and a sign; returns true for a minus.
bool ReadSign(const std::string& t, size_t& p) {
  while (p < t.size() && IsSpace(t[p])) ++p;
  bool negative = false;
  // One sign at most is taken: in "--5" the second minus stops the digits, and the number reads as
  // 0.
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) {
    negative = t[p] == '-';
    ++p;
  }
  return negative;
}

// Magnitude of the digits at p, saturating at limit.
uint64_t ReadDigits(const std::string& t, size_t p, uint64_t limit) {
  uint64_t v = 0;
  for (; p < t.size() && IsDigit(t[p]); ++p) {
    uint64_t d = static_cast<uint64_t>(t[p] - '0');
    // Tested before the multiplication, so v * 10 + d cannot pass limit. With limit 2147483648 and
    // v = 214748364, a digit 8 gives exactly the limit, while a 9 makes the right side 214748363
    // and returns the limit. The subtraction needs a limit of at least 9.
    if (v > (limit - d) / 10) return limit;
    v = v * 10 + d;
  }
  return v;
}

// The part of text from p on that the real syntax takes: a sign, digits
// with an optional fraction, an exponent only when digits follow its "e".
// Only what that syntax allows (no hex, no inf or nan), so the conversion does
// not depend on the locale.
struct RealSpan {
  bool number = false;  // any digit at all
  bool negative = false;
  bool tiny = false;    // a negative exponent
  size_t start = 0;     // first digit or point, after the sign
  // One past the last character taken. It stays 0 when there is no number, so number has to be
  // looked at first.
  size_t end = 0;
};

// Blanks are not skipped here; the caller moves p past them. For "-1.5e3x" from 0 the span is
// negative, starts at 1 and ends at 6, before the x.
RealSpan ScanReal(const std::string& text, size_t p) {
  RealSpan span;
  if (p < text.size() && (text[p] == '+' || text[p] == '-')) span.negative = text[p++] == '-';
  span.start = p;
  size_t digits = 0;
  while (p < text.size() && IsDigit(text[p])) ++p, ++digits;
  if (p < text.size() && text[p] == '.') {
    ++p;
    while (p < text.size() && IsDigit(text[p])) ++p, ++digits;
  }
  // Digits on either side of the point are enough, so "5." and ".5" are numbers, but a lone "." or
  // "-" is not.
  if (digits == 0) return span;
  span.number = true;
  if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
    // q looks ahead while p stays before the "e", so "2e" and "2e+" end after the 2 and the rest
    // counts as left-over text.
    size_t q = p + 1;
    bool minus = false;
    if (q < text.size() && (text[q] == '+' || text[q] == '-')) minus = text[q++] == '-';
    if (q < text.size() && IsDigit(text[q])) {
      p = q;
      while (p < text.size() && IsDigit(text[p])) ++p;
      span.tiny = minus;
    }
  }
  span.end = p;
  return span;
}

// As a bound it switches that side of the clamp off, and as an upper bound it also makes the clamp
// warning name the lower bound alone.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// --- small setters shared by several rows

// Each numeric argument k of the option in entry at: converted, clamped where
// it has a range, and noted when its text reads as another number.
const std::string& Arg(const ArgumentTable& t, int at, int k) { return t.At(at + k); }
// Passes the value through, so a setter can convert, note and assign in one expression. The
// conversion to double serves the warning text only; a large 64-bit position may be rounded there
// but is returned exact.
template <typename T>
T Noted(RunSettings& s, const ArgumentTable& t, int at, int k, T value, NumberKind kind) {
  NoteNumber(s, t.At(at), Arg(t, at, k), static_cast<double>(value), kind);
  return value;
}
// A value outside the range is clamped into it, and the user told so.
int32_t Int(RunSettings& s, const ArgumentTable& t, int at, int k, int32_t lo, int32_t hi) {
  // ReadInteger saturates, so a huge number shows up in the clamp warning as 2147483647. Text such
  // as "5000x" for a range ending at 2048 gives two warnings, one for the clamp and one for the
  // left-over x.
  const int32_t read = ReadInteger(Arg(t, at, k));
  const int32_t used = ClampInteger(read, lo, hi);
  NoteClamp(s, t.At(at), read, used, lo, hi, NumberKind::kInteger);
  return Noted(s, t, at, k, used, NumberKind::kInteger);
}
// Not clamped.
int32_t Whole(RunSettings& s, const ArgumentTable& t, int at, int k) {
  return Noted(s, t, at, k, ReadInteger(Arg(t, at, k)), NumberKind::kInteger);
}
double Real(RunSettings& s, const ArgumentTable& t, int at, int k, double lo, double hi) {
  const double read = ReadReal(Arg(t, at, k));
  const double used = ClampReal(read, lo, hi);
  NoteClamp(s, t.At(at), read, used, lo, hi, NumberKind::kReal);
  return Noted(s, t, at, k, used, NumberKind::kReal);
}
// A clock time is taken as it is; only a plain number is clamped.
double Time(RunSettings& s, const ArgumentTable& t, int at, int k, double lo, double hi) {
  const double used = ReadTime(Arg(t, at, k), lo, hi);
  // Read again without bounds to learn the number before clamping. A clock time gives the same
  // value both times, so no clamp is noted for it; "0.5" with a lower bound of 1 gives 1 and 0.5,
  // which is noted.
  const double unclamped = ReadTime(Arg(t, at, k), -kNoLimit, kNoLimit);
  NoteClamp(s, t.At(at), unclamped, used, lo, hi, NumberKind::kTime);
  return Noted(s, t, at, k, used, NumberKind::kTime);
}
// No range applies to a handle or a byte position: the warning is only for text after the digits
// or text without any.
uint32_t Handle(RunSettings& s, const ArgumentTable& t, int at, int k) {
  return Noted(s, t, at, k, ReadHandle(Arg(t, at, k)), NumberKind::kInteger);
}
uint64_t Position(RunSettings& s, const ArgumentTable& t, int at, int k) {
  return Noted(s, t, at, k, ReadBytePosition(Arg(t, at, k)), NumberKind::kInteger);
}

// Rate, channels and bits in entries at + 2 .. at + 4 (-headofs, -nosignal).
// The bits may also be a word of -bits ("24", "32f", "f64").
struct GivenFormat {
  // These three have no default value; ReadGivenFormat sets each of them before it returns.
  uint32_t rate, channels, bits;
  uint16_t tag = kTagPcm;
};
GivenFormat ReadGivenFormat(RunSettings& s, const ArgumentTable& t, int at) {
  GivenFormat f;
  f.rate = static_cast<uint32_t>(Whole(s, t, at, 2));
  f.channels = static_cast<uint32_t>(Whole(s, t, at, 3));
  uint16_t bits = 0;
  // The word is tried before the number: read as an integer, "32f" would give 32 with a warning
  // and lose its tag.
  if (ReadSampleFormatName(Arg(t, at, 4), bits, f.tag)) {
    f.bits = bits;
  } else {
    f.bits = static_cast<uint32_t>(Whole(s, t, at, 4));
  }
  return f;
}

// A list option's values must all lie before the input name (entry N - 2).
bool ListFits(const ArgumentTable& t, int at, int values, const char* name) {
  // The values start at at + 2, after the count, so the last one is in entry at + 1 + values. With
  // 10 entries the input name is entry 8: for an option at 3, three values end at 7 and fit, four
  // end at 8 and are refused.
  if (at + 1 + values < t.Count() - 2) return true;
  Error("%s の指定に誤りがあります\n", name);
  return false;
}

// Shared by -reg and the -normal options, so the one applied last decides mode and level. Limiter
// fields set by an earlier one stay as they are.
void SetNormal(RunSettings& s, int16_t mode, double level) {
  s.nNormalMode = mode;
  s.dNormalLevel = level;
}

// The _limit options take ceiling and length from the command line; plain -normal_avg and
// -normal_rms store -0.1 and 100 in the same fields.
void SetLimiter(const ArgumentTable& t, int at, RunSettings& s, int16_t mode) {
  SetNormal(s, mode, Real(s, t, at, 1, -96.0, 0.0));
  s.dLimiterMax = Real(s, t, at, 2, -96.0, 0.0);
  s.nLimiterLength = Int(s, t, at, 3, 10, 2000);
}

// Sets the flag of one family and leaves the other's alone. The type is a single field, so it
// belongs to the filter option applied last.
void SetFilter(RunSettings& s, bool iir, int16_t type) {
  if (iir) {
    s.bIir = true;
  } else {
    s.bFir = true;
  }
  s.nFilterType = type;
}

// Uses the first slot of the arrays that -cutm fills, and the count of 1 makes this the only block
// even after an earlier list.
void SetOneCut(const ArgumentTable& t, int at, RunSettings& s) {
  s.nCutBlocks = 1;
  s.dCutStart[0] = Time(s, t, at, 1, 0.0, kNoLimit);
  s.dCutEnd[0] = Time(s, t, at, 2, 0.0, kNoLimit);
}

// Type 1 is -fft and 2 is -mdct. -dwt is type 0 and sets its fields in its own row, because it has
// a threshold but no level argument.
void SetTf(const ArgumentTable& t, int at, RunSettings& s, int32_t type) {
  s.bTf = true;
  s.nTfType = type;
  s.dTfLevel = Real(s, t, at, 1, 0.0, 1.0);
  s.dTfThreshold = Real(s, t, at, 2, 1.0, 100000.0);
}

// A silence level: a number in the option's units (1 to hi), or dBFS with
// a "dB" suffix, kept as typed for the settings check.
struct Level {
  // Stays 1.0 when db holds a value, so it means something only while db is empty.
  double units = 1.0;
  std::optional<double> db;
};
Level LevelArg(RunSettings& s, const ArgumentTable& t, int at, int k, int32_t hi) {
  Level level;
  // The dB form has to be tried first: as an integer, "-50dB" would read as -50 and be clamped to
  // 1. A dB value is not clamped here.
  level.db = ReadDbLevel(Arg(t, at, k));
  if (!level.db) level.units = Int(s, t, at, k, 1, hi);
  return level;
}

// Both fields are written each time, so a plain number given later also clears the dB value of an
// earlier option, and SetSilenceLevel does the same for its pair.
void SetSoundLevel(RunSettings& s, const Level& level) {
  s.dSoundLevel = level.units;
  s.dSoundLevelDb = level.db;
}

void SetSilenceLevel(RunSettings& s, const Level& level) {
  s.dSilenceLevel = level.units;
  s.dSilenceLevelDb = level.db;
}

// Silence modes 1 to 3 with the common defaults of their timers.
void SetSilence(RunSettings& s, int32_t mode, bool level16, double time, const Level& sound,
                const Level& silence) {
  s.nSilenceMode = mode;
  if (level16) s.bLevel16 = true;
  s.dSilenceTime = time;
  SetSoundLevel(s, sound);
  SetSilenceLevel(s, silence);
  // Defaults for options without timer arguments. 14400 is also the highest value -nosound_detail2
  // accepts, and that option overwrites all three after this call, so it must not set them before.
  s.nSuspendTime = 0;
  s.nModeSwitchTime = 14400;
  s.nStopTime = 14400;
}

void SetNoSoundDetail(const ArgumentTable& t, int at, RunSettings& s) {
  // The mode is typed as 0 to 2 and stored as 1 to 3.
  SetSilence(s, Int(s, t, at, 1, 0, 2) + 1, true, Real(s, t, at, 2, 0.1, 10.0),
             LevelArg(s, t, at, 3, 1024), LevelArg(s, t, at, 4, 1024));
}

void SetHeadCut(const ArgumentTable& t, int at, RunSettings& s, bool level16) {
  s.nSilenceMode = 4;
  if (level16) s.bLevel16 = true;
  // The finer scale of -headcut2 and -headcutting goes up to 1024, that of -headcut up to 8. Mode
  // 4 uses no second level or timers from the command line, so those fields are left alone.
  SetSoundLevel(s, LevelArg(s, t, at, 1, level16 ? 1024 : 8));
}

void SetSplitBytes(const ArgumentTable& t, int at, RunSettings& s) {
  s.bSplit = true;
  // 2097152 KB is 2^31 bytes: still an unsigned 32-bit count.
  s.nSplitBytes = static_cast<uint32_t>(Int(s, t, at, 1, 1, 2097152)) * 1024u;
}

// Lists whose values are positional (-eq, -cutm, -cutmb) read empty entries
// past the end of the table; the entry count check then ends the run.
int SetCutList(const ArgumentTable& t, int at, RunSettings& s, bool bytes) {
  // The clamp keeps every index below within the fixed arrays, whatever count was typed.
  int n = Int(s, t, at, 1, 0, kMaxCutBlocks);
  s.nCutBlocks = static_cast<int16_t>(n);
  for (int i = 0; i < n; ++i) {
    // The byte lists give a start and a size for each block, the time lists a start and an end.
    if (bytes) {
      s.nCutStartByte[i] = Position(s, t, at, 2 + 2 * i);
      s.nCutSizeByte[i] = Position(s, t, at, 3 + 2 * i);
    } else {
      s.dCutStart[i] = Time(s, t, at, 2 + 2 * i, 0.0, kNoLimit);
      s.dCutEnd[i] = Time(s, t, at, 3 + 2 * i, 0.0, kNoLimit);
    }
  }
  // The count entry plus two entries for each block: for n = 2 the values are in at + 2 to at + 5
  // and the result is 5.
  return 1 + 2 * n;
}

int SetSplitList(const ArgumentTable& t, int at, RunSettings& s, bool absolute) {
  int n = Int(s, t, at, 1, 0, kMaxSplitPieces);
  // Checked before any split field is written, so a refused list leaves at most number warnings
  // behind.
  if (!ListFits(t, at, n, absolute ? "-split3" : "-split2")) return kListFailed;
  s.bSplit = true;
  s.nSplitTimeCount = static_cast<int16_t>(n);
  double previous = 0.0;
  for (int i = 0; i < n; ++i) {
    double v = Time(s, t, at, 2 + i, 0.1, 72000.0);
    // Piece lengths are stored. -split3 gives points on the time line, so 10, 25 and 40 become 10,
    // 15 and 15; -split2 gives the lengths themselves.
    s.dSplitTime[i] = absolute ? v - previous : v;
    previous = v;
  }
  return 1 + n;
}

// FIXED fills the set member and leaves set_list null, LIST the other way round, matching the
// choice in ApplyOption. Braces do not protect commas from the preprocessor, so a body cannot
// contain "int a, b;"; commas inside parentheses are fine. The void casts quiet warnings in bodies
// that ignore a parameter.
#define FIXED(body) [](const ArgumentTable& t, int at, RunSettings& s) { (void)t; (void)at; (void)s; body; }, nullptr
#define LIST(body) nullptr, [](const ArgumentTable& t, int at, RunSettings& s) -> int { body; }

constexpr OptionScope kAny = OptionScope::kAnywhere;
// Half the highest rate read; the check brings a frequency down to what the
// input's rate allows.
constexpr int32_t kHighestFrequency = 192000;

// Each row holds name, argument count, scope and the pair of setters. The count must cover the
// highest argument the body reads, because ApplyOption returns it as the number of entries used.
// Names must be unique, since FindOption stops at the first match. -f and -fmap have empty bodies,
// so applying them changes nothing. An unknown word for -bits is stored as kBadOutBits, and the
// refusal is left to the settings check.
const OptionSpec kOptions[] = {
    // General, input and output.
    {"-f", 1, OptionScope::kFirstPassOnly, FIXED()},
    {"-fmap", 0, OptionScope::kFirstPassOnly, FIXED()},
    {"-info", 1, OptionScope::kFirstEntryOnly, FIXED(s.bInfoOnly = true; s.szInName = Arg(t, at, 1))},
    {"-silent", 0, kAny, FIXED(s.bShowProgress = false)},
    {"-nv", 0, kAny, FIXED(s.bShowProgress = false)},
    {"-q", 0, kAny, FIXED(s.bQuiet = true; s.bShowProgress = false)},
    {"-nsat", 0, kAny, FIXED(s.bSatCheck = false)},
    {"-del", 0, kAny, FIXED(s.bDeleteInput = true)},
    {"-dryrun", 0, kAny, FIXED(s.bDryRun = true)},
    {"-levelplot", 1, kAny, FIXED(s.szLevelPlot = Arg(t, at, 1))},
    {"-nochkhdd", 0, kAny, FIXED(s.bNoChkHdd = true)},
    {"-endless", 0, kAny, FIXED(s.bEndless = true)},
    {"-udef1", 1, kAny, FIXED(s.szUdef1 = Arg(t, at, 1))},
    {"-udef2", 1, kAny, FIXED(s.szUdef2 = Arg(t, at, 1))},
    {"-udef3", 1, kAny, FIXED(s.szUdef3 = Arg(t, at, 1))},
    {"-tarvok", 1, kAny, FIXED(s.hTarvokWnd = Handle(s, t, at, 1))},
    {"-buf", 1, kAny, FIXED({
       const int32_t read = ReadInteger(Arg(t, at, 1));
       int32_t n = ClampInteger(read, 4, 1024);
       NoteClamp(s, t.At(at), read, n, 4, 1024, NumberKind::kInteger);
       if ((n & (n - 1)) != 0) {
         // n & (n - 1) clears the lowest set bit and is 0 only for a power of two: 100 & 99 is 96,
         // so 100 becomes 256.
         n = 256;  // sizes must be powers of two
         // Both ends of the range, 4 and 1024, are powers of two, so a clamped value never arrives
         // here and the user sees one of the two warnings, not both.
         NoteNotPowerOfTwo(s, t.At(at), read, n);
       }
       s.nBufferSize = Noted(s, t, at, 1, n, NumberKind::kInteger) * 1024;
     })},
    {"-pipebuf", 1, kAny, FIXED(s.nPipeBufferSize = Int(s, t, at, 1, 4, 2048) * 1024)},
    {"-text", 0, kAny, FIXED(s.bText = true)},
    {"-bits", 1, kAny, FIXED({
       if (!ReadSampleFormatName(Arg(t, at, 1), s.nOutBits, s.nOutTag)) s.nOutBits = kBadOutBits;
     })},
    {"-nodither", 0, kAny, FIXED(s.bNoDither = true)},
    {"-device", 1, kAny, FIXED(s.nDevice = Whole(s, t, at, 1))},
    {"-pipeout", 1, kAny, FIXED(s.bPipeOut = true; s.szPipeTemplate = Arg(t, at, 1))},
    {"-exec", 1, kAny, FIXED(s.bExec = true; s.szExecTemplate = Arg(t, at, 1))},
    {"-exec_nowin", 1, kAny,
     FIXED(s.bExec = true; s.szExecTemplate = Arg(t, at, 1); s.bExecNewConsole = false)},
    {"-outfile", 1, kAny, FIXED(s.bOutList = true; s.szOutListFile = Arg(t, at, 1))},
    {"-outfile_fm", 1, kAny, FIXED(s.bOutList = true; s.hOutListMap = Handle(s, t, at, 1))},
    {"-headofs", 4, kAny, FIXED({
       int32_t size = Whole(s, t, at, 1);
       GivenFormat f = ReadGivenFormat(s, t, at);
       s.bHeadOfs = true;
       s.nHeaderSize = static_cast<uint32_t>(size);
       s.InFormat = MakeWavFormat(f.channels, f.rate, f.bits, f.tag);
       s.nDataSize = static_cast<uint64_t>(int64_t{2147483647} - size);
     })},
    {"-nosignal", 4, kAny, FIXED({
       uint32_t seconds = static_cast<uint32_t>(Whole(s, t, at, 1));
       GivenFormat f = ReadGivenFormat(s, t, at);
       s.nNoSignalTime = static_cast<int32_t>(seconds);
       s.InFormat = MakeWavFormat(f.channels, f.rate, f.bits, f.tag);
       s.nDataSize = uint64_t{s.InFormat.nAvgBytesPerSec} * seconds;
     })},
    {"-mixfile", 3, kAny, FIXED({
       s.bMixFile = true;
       s.dMixFileLevel1 = Real(s, t, at, 1, 0.0, 10.0);
       s.dMixFileLevel2 = Real(s, t, at, 2, 0.0, 10.0);
       s.szMixFile = Arg(t, at, 3);
     })},
    {"-rsmp", 0, kAny, FIXED(s.bResample = true)},
    {"-rate", 1, kAny, FIXED(s.nRateTarget = static_cast<uint32_t>(Int(s, t, at, 1, 8000, 384000)))},

    // Levels, volume and simple stages.
    {"-vol", 1, kAny, FIXED(s.dVolume = Real(s, t, at, 1, 0.1, 100.0))},
    {"-normal", 1, kAny, FIXED(SetNormal(s, 1, Real(s, t, at, 1, 0.1, 1.0)))},
    {"-reg", 1, kAny, FIXED(SetNormal(s, 1, Real(s, t, at, 1, 0.1, 1.0)))},
    {"-normal_db", 1, kAny, FIXED(SetNormal(s, 2, Real(s, t, at, 1, -96.0, 0.0)))},
    {"-normal_avg", 1, kAny, FIXED({
       SetNormal(s, 3, Real(s, t, at, 1, -96.0, 0.0));
       s.dLimiterMax = -0.1;
       s.nLimiterLength = 100;
     })},
    {"-normal_rms", 1, kAny, FIXED({
       SetNormal(s, 5, Real(s, t, at, 1, -96.0, 0.0));
       s.dLimiterMax = -0.1;
       s.nLimiterLength = 100;
     })},
    {"-normal_lufs", 1, kAny, FIXED({
       SetNormal(s, 6, Real(s, t, at, 1, -70.0, 0.0));
       s.nLimiterLength = 100;
     })},
    {"-truepeak", 1, kAny, FIXED(s.dTruePeakMax = Real(s, t, at, 1, -96.0, 0.0); s.bTruePeakGiven = true)},
    {"-normal_avg_limit", 3, kAny, FIXED(SetLimiter(t, at, s, 3))},
    {"-normal_rms_limit", 3, kAny, FIXED(SetLimiter(t, at, s, 5))},
    {"-fin", 1, kAny, FIXED(s.dFadeIn = Real(s, t, at, 1, 0.1, 10.0))},
    {"-fout", 1, kAny, FIXED(s.dFadeOut = Real(s, t, at, 1, 0.1, 10.0))},
    {"-ofs", 2, kAny, FIXED({
       s.bOffset = true;
       s.nOffsetLeft = Whole(s, t, at, 1);
       s.nOffsetRight = Whole(s, t, at, 2);
     })},
    {"-autoofs", 0, kAny, FIXED(s.bAutoOffset = true)},
    {"-mix", 1, kAny, FIXED(s.bMix = true; s.nMixLevel = Int(s, t, at, 1, 0, 100))},
    {"-phinv", 0, kAny, FIXED(s.bPhaseInvert = true)},
    {"-addsin", kListArgs, kAny, LIST({
       int n = Int(s, t, at, 1, 1, kMaxSines);
       if (!ListFits(t, at, 3 * n, "-addsin")) return kListFailed;
       s.nSines = n;
       for (int i = 0; i < n; ++i) {
         // Each sine takes three entries, frequency, level and phase, so the second one starts at
         // at + 5. ListFits has already made sure that they all lie before the input name.
         s.nSineFreq[i] = Int(s, t, at, 2 + 3 * i, 0, kHighestFrequency);
         s.nSineDb[i] = Int(s, t, at, 3 + 3 * i, 1, 96);
         s.nSinePhase[i] = Int(s, t, at, 4 + 3 * i, 0, 360);
       }
       return 1 + 3 * n;
     })},
    {"-addspc", 2, kAny, FIXED(s.dAddSpcHead = Real(s, t, at, 1, 0.0, 5.0); s.dAddSpcTail = Real(s, t, at, 2, 0.0, 5.0))},

    // Filters. FIR and IIR share the type and the cut-off fields.
    {"-lpf", 1, kAny, FIXED(SetFilter(s, false, 0); s.nCutoff = Int(s, t, at, 1, 0, kHighestFrequency))},
    {"-hpf", 1, kAny, FIXED(SetFilter(s, false, 1); s.nCutoff = Int(s, t, at, 1, 0, kHighestFrequency))},
    {"-bpf", 2, kAny,
     FIXED(SetFilter(s, false, 2); s.nCutoffLow = Int(s, t, at, 1, 0, kHighestFrequency); s.nCutoff = Int(s, t, at, 2, 0, kHighestFrequency))},
    {"-bsf", 2, kAny,
     FIXED(SetFilter(s, false, 3); s.nCutoffLow = Int(s, t, at, 1, 0, kHighestFrequency); s.nCutoff = Int(s, t, at, 2, 0, kHighestFrequency))},
    {"-db", 1, kAny, FIXED(s.nAttenuation = Int(s, t, at, 1, 20, 200))},
    {"-firln", 1, kAny, FIXED(s.nFirLength = Int(s, t, at, 1, 3, 1023))},
    {"-firout", 0, kAny, FIXED(s.bFilterOut = true)},
    {"-iir_lpf", 1, kAny, FIXED(SetFilter(s, true, 0); s.nCutoff = Int(s, t, at, 1, 0, kHighestFrequency))},
    {"-iir_hpf", 1, kAny, FIXED(SetFilter(s, true, 1); s.nCutoff = Int(s, t, at, 1, 0, kHighestFrequency))},
    {"-iir_bpf", 2, kAny,
     FIXED(SetFilter(s, true, 2); s.nCutoffLow = Int(s, t, at, 1, 0, kHighestFrequency); s.nCutoff = Int(s, t, at, 2, 0, kHighestFrequency))},
    {"-demp", 0, kAny, FIXED(SetFilter(s, true, 4))},
    {"-iirout", 0, kAny, FIXED(s.bFilterOut = true)},
    {"-eq", kListArgs, kAny, LIST({
       int n = Int(s, t, at, 1, 0, kMaxEqBands);
       s.bEq = true;
       s.nEqBands = static_cast<int16_t>(n);
       for (int i = 0; i < n; ++i) s.dEqLevel[i] = Real(s, t, at, 2 + i, -12.0, 12.0);
       return 1 + n;
     })},
    {"-eqln", 1, kAny, FIXED(s.nEqLength = Int(s, t, at, 1, 3, 1023))},
    {"-eqout", 0, kAny, FIXED(s.bEqOut = true)},
    {"-eqlog", 0, kAny, FIXED(s.bEqLog = true)},
    {"-dyn", 3, kAny, FIXED({
       s.bDyn = true;
       s.dDynX = Real(s, t, at, 1, 0.0, 1.0);
       s.dDynY = Real(s, t, at, 2, 0.0, 1.0);
       s.dDynMax = Real(s, t, at, 3, 0.0, 1.0);
     })},
    {"-dynout", 0, kAny, FIXED(s.bDynOut = true)},
    {"-med", 0, kAny, FIXED(s.bMedian = true)},
    {"-medln", 1, kAny, FIXED(s.nMedLength = Int(s, t, at, 1, 3, 1023))},
    {"-adp", 0, kAny, FIXED(s.bAdp = true)},
    {"-adptrain", 0, kAny, FIXED(s.bAdpTrain = true)},
    {"-adpln", 1, kAny, FIXED(s.nAdpLength = Int(s, t, at, 1, 4, 1023))},
    {"-adplate", 1, kAny, FIXED(s.nAdpLate = static_cast<int16_t>(Int(s, t, at, 1, 1, 10000)))},
    {"-adpout", 0, kAny, FIXED(s.bAdpOut = true)},
    {"-mdct", 2, kAny, FIXED(SetTf(t, at, s, 2))},
    {"-fft", 2, kAny, FIXED(SetTf(t, at, s, 1))},
    {"-dwt", 1, kAny, FIXED(s.bTf = true; s.nTfType = 0; s.dTfThreshold = Real(s, t, at, 1, 1.0, 100000.0))},
    {"-mdctln", 1, kAny, FIXED(s.nTfLength = Int(s, t, at, 1, 64, 8192))},
    {"-fftln", 1, kAny, FIXED(s.nTfLength = Int(s, t, at, 1, 64, 8192))},
    {"-dwtln", 1, kAny, FIXED(s.nTfLength = Int(s, t, at, 1, 64, 8192))},

    // Segmentation.
    {"-cut", 2, kAny, FIXED(SetOneCut(t, at, s))},
    {"-cuttail", 2, kAny, FIXED(SetOneCut(t, at, s); s.bCutTail = true)},
    {"-cutm", kListArgs, kAny, LIST(return SetCutList(t, at, s, false))},
    {"-cutb", 2, kAny, FIXED({
       s.nCutBlocks = 1;
       s.nCutStartByte[0] = Position(s, t, at, 1);
       s.nCutSizeByte[0] = Position(s, t, at, 2);
     })},
    {"-cutmb", kListArgs, kAny, LIST(return SetCutList(t, at, s, true))},
    {"-split", 1, kAny, FIXED(s.bSplit = true; s.dSplitTime[0] = Time(s, t, at, 1, 1.0, 72000.0))},
    {"-split2", kListArgs, kAny, LIST(return SetSplitList(t, at, s, false))},
    {"-split3", kListArgs, kAny, LIST(return SetSplitList(t, at, s, true))},
    {"-splitkbyte", 1, kAny, FIXED(SetSplitBytes(t, at, s))},
    {"-splitkbr", 1, kAny, FIXED(SetSplitBytes(t, at, s); s.bSplitRealSize = true)},
    {"-splitbm", kListArgs, kAny, LIST({
       int n = Int(s, t, at, 1, 0, kMaxSplitPieces);
       if (!ListFits(t, at, n, "-splitbm")) return kListFailed;
       s.bSplit = true;
       s.nSplitByteCount = static_cast<int16_t>(n);
       for (int i = 0; i < n; ++i) s.nSplitByteList[i] = static_cast<uint32_t>(Whole(s, t, at, 2 + i));
       return 1 + n;
     })},
    {"-nosound", 2, kAny, FIXED({
       const Level level = LevelArg(s, t, at, 2, 1024);
       SetSilence(s, 2, true, Real(s, t, at, 1, 0.1, 10.0), level, level);
     })},
    {"-nosnd", 2, kAny, FIXED({
       const Level level = LevelArg(s, t, at, 2, 8);
       SetSilence(s, 2, false, Real(s, t, at, 1, 0.1, 10.0), level, level);
     })},
    {"-nosnd2", 3, kAny,
     FIXED(SetSilence(s, 2, true, Real(s, t, at, 1, 0.1, 10.0), LevelArg(s, t, at, 2, 1024),
                      LevelArg(s, t, at, 3, 1024)))},
    {"-nosound_detail", 4, kAny, FIXED(SetNoSoundDetail(t, at, s))},
    {"-nosound_detail2", 7, kAny, FIXED({
       SetNoSoundDetail(t, at, s);
       s.nSuspendTime = Int(s, t, at, 5, 0, 14400);
       s.nModeSwitchTime = Int(s, t, at, 6, 0, 14400);
       s.nStopTime = Int(s, t, at, 7, 0, 14400);
     })},
    {"-nosound_stop", 2, kAny, FIXED({
       s.nSilenceMode = 5;
       s.bLevel16 = true;
       s.nStopTime = Int(s, t, at, 1, 0, 14400);
       const Level level = LevelArg(s, t, at, 2, 1024);
       SetSoundLevel(s, level);
       SetSilenceLevel(s, level);
     })},
    {"-headcut", 1, kAny, FIXED(SetHeadCut(t, at, s, false))},
    {"-headcut2", 1, kAny, FIXED(SetHeadCut(t, at, s, true))},
    {"-headcutting", 1, kAny, FIXED(SetHeadCut(t, at, s, true))},
};

#undef FIXED
#undef LIST

}  // namespace

// Text without digits gives 0 and a number out of range gives the nearest end: "3000000000" reads
// as 2147483647 and "-3000000000" as -2147483648. IntegerEnd tells a typed 0 from no number.
int32_t ReadInteger(const std::string& text) {
  size_t p = 0;
  bool negative = ReadSign(text, p);
  // One more than INT32_MAX so that the most negative value is reachable.
  uint64_t v = ReadDigits(text, p, uint64_t{1} << 31);
  // Negated in 64 bits, because 2147483648 does not fit into int32_t until it is negative.
  if (negative) return static_cast<int32_t>(-static_cast<int64_t>(v));
  return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

double ReadReal(const std::string& text) {
  size_t p = 0;
  while (p < text.size() && IsSpace(text[p])) ++p;
  return ReadRealAt(text, p);
}

// p has to stand on the sign or the first digit or point, as blanks are not skipped. Without a
// number the result is 0.0.
double ReadRealAt(const std::string& text, size_t p) {
  RealSpan span = ScanReal(text, p);
  if (!span.number) return 0.0;
  double value = 0.0;
  // The range starts after the sign, since from_chars does not accept a leading plus; the sign is
  // applied at the end. It stops at span.end, which leaves out an incomplete exponent.
  auto r = std::from_chars(text.data() + span.start, text.data() + span.end, value,
                           std::chars_format::general);
  // from_chars reports too large and too small alike and leaves value untouched, so the sign of
  // the exponent decides: "1e999" becomes infinity and "1e-999" becomes 0.
  if (r.ec == std::errc::result_out_of_range) value = span.tiny ? 0.0 : HUGE_VAL;
  return span.negative ? -value : value;
}

// Must take the same characters as ReadInteger, or the warnings would be wrong. "12.5" ends at 2,
// which leaves ".5" to be reported.
size_t IntegerEnd(const std::string& text) {
  size_t p = 0;
  ReadSign(text, p);
  const size_t start = p;
  while (p < text.size() && IsDigit(text[p])) ++p;
  return p == start ? std::string::npos : p;
}

// Skips blanks and scans exactly as ReadReal does. npos marks text without a number, which
// ReadReal turns into 0.
size_t RealEnd(const std::string& text) {
  size_t p = 0;
  while (p < text.size() && IsSpace(text[p])) ++p;
  RealSpan span = ScanReal(text, p);
  return span.number ? span.end : std::string::npos;
}

uint32_t ReadHandle(const std::string& text) {
  size_t p = 0;
  bool negative = ReadSign(text, p);
  uint32_t v = static_cast<uint32_t>(ReadDigits(text, p, UINT32_MAX));
  // Unsigned subtraction wraps, so "-1" gives 4294967295, the same 32 bits as a signed -1.
  return negative ? 0u - v : v;
}

uint64_t ReadBytePosition(const std::string& text) {
  size_t p = 0;
  bool negative = ReadSign(text, p);
  // The limits are those of a signed 64-bit number, one higher for a minus. A negative position
  // comes back as its two's complement, so "-1" is 2^64 - 1.
  uint64_t v = ReadDigits(text, p, negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX});
  return negative ? 0 - v : v;
}

// "-50dB" and "-50 db" both give -50, while "50" has no suffix and gives nullopt, which sends
// LevelArg to the plain number.
std::optional<double> ReadDbLevel(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && IsSpace(text[end - 1])) --end;
  // The shortest level is one digit and the suffix; the test also keeps the two index expressions
  // below within the text.
  if (end < 3) return std::nullopt;
  const char d = text[end - 2], b = text[end - 1];
  if ((d != 'd' && d != 'D') || (b != 'b' && b != 'B')) return std::nullopt;
  size_t number_end = end - 2;
  while (number_end > 0 && IsSpace(text[number_end - 1])) --number_end;
  const std::string number = text.substr(0, number_end);
  // The number must reach exactly to the suffix, so "1x dB" is refused. Without any number RealEnd
  // is npos, which cannot equal the size either.
  if (RealEnd(number) != number.size()) return std::nullopt;
  return ReadReal(number);
}

// Text that is no clock time is read as a plain number, so "1:30" becomes 1 before the clamp.
double ReadTime(const std::string& text, double lo, double hi) {
  double seconds = 0.0;
  if (ParseClockTime(text, seconds)) return seconds;
  return ClampReal(ReadReal(text), lo, hi);
}

// Expects lo <= hi; with the bounds crossed, a value above hi would return hi even though it is
// below lo.
int32_t ClampInteger(int32_t value, int32_t lo, int32_t hi) {
  if (value > hi) return hi;
  if (value < lo) return lo;
  return value;
}

// An infinite bound never replaces a value. NaN would pass through both tests, but ReadReal cannot
// produce one because its syntax has no nan.
double ClampReal(double value, double lo, double hi) {
  if (value > hi) return hi;
  if (value < lo) return lo;
  return value;
}

// The whole name has to match, case included. The result points into the static table, so it stays
// valid and must not be freed; it is null for an unknown name.
const OptionSpec* FindOption(const std::string& name) {
  for (const OptionSpec& o : kOptions) {
    if (name == o.name) return &o;
  }
  return nullptr;
}

const OptionSpec* OptionTable() { return kOptions; }
// Computed from the array itself, so a new row needs no change here.
int OptionTableSize() { return static_cast<int>(sizeof kOptions / sizeof kOptions[0]); }

// The result counts the entries after the name, so the next option is at at + 1 + result. A list
// option may return kListFailed instead, with its message already printed, and the caller has to
// test for that before using the result as a count.
int ApplyOption(const OptionSpec& option, const ArgumentTable& table, int at, RunSettings& s) {
  if (option.args == kListArgs) return option.set_list(table, at, s);
  option.set(table, at, s);
  return option.args;
}

}  // namespace sondrix
