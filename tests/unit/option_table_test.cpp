/*
 * Checks the number readers and then the option table, by parsing short command lines and looking
 * at the settings they leave. OptionCases pairs arguments with a check of the fields they should
 * set; one test runs the pairs, and another uses the same list to make sure that no option in the
 * table lacks a case. The results land in the global g_Settings, so a check has to run before the
 * next parse. A new option therefore needs a case in the list and a new count in the table test.
 */
#include "settings/option_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "settings/parse_command_line.h"
#include "settings/settings_text.h"
#include "support/parse_arguments.h"

namespace sondrix {
namespace {

// Starts from fresh settings, so a field an option does not touch holds its default and nothing
// carries over from the case before.
ParseResult Parse(const std::vector<std::string>& args, std::string* unknown = nullptr) {
  return test::ParseFresh(args, unknown);
}

std::string Join(const std::vector<std::string>& args) {
  std::string out;
  for (const auto& a : args) out += a + " ";
  return out;
}

// Reading skips leading blanks, takes a sign and digits, and stops at the first other character;
// with no digits the result is 0. A blank after the sign ends the number, so "- 3" is 0. Values
// past 32 bits stop at the nearest limit instead of wrapping.
TEST(NumberConversion, Integers) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"42", 42},          {"  -7", -7},       {"+5", 5},
      {"12abc", 12},       {"1.9", 1},         {"abc", 0},
      {"", 0},             {"- 3", 0},         {"\t 8", 8},
      {"2147483647", INT32_MAX},                {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},               {"-99999999999999999999", INT32_MIN},
      {"99999999999999999999999", INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadInteger(c.text), c.value) << '"' << c.text << '"';
}

// An exponent without digits is dropped, so "1e+" is 1. The words nan and inf and the hex form
// give 0, although strtod would accept them; too large a number still becomes infinity.
TEST(NumberConversion, Reals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {".5", 0.5},   {"1e3", 1000.0}, {"-2.5e-1", -0.25}, {"5.", 5.0},  {" +3.25x", 3.25},
      {"1e", 1.0},   {"1e+", 1.0},    {"abc", 0.0},       {".", 0.0},   {"", 0.0},
      {"nan", 0.0},  {"inf", 0.0},    {"0x10", 0.0},      {"1e999", inf}, {"-1e999", -inf},
      {"1e-999", 0.0}, {"0.1", 0.1},
  };
  // Exact comparison is meant: "0.1" must give the very double the compiler makes of 0.1.
  for (const Case& c : cases) EXPECT_EQ(ReadReal(c.text), c.value) << '"' << c.text << '"';
}

// Handles are unsigned 32-bit values and stop at 4294967295; byte positions have 64 bits.
TEST(NumberConversion, HandlesAndBytePositions) {
  EXPECT_EQ(ReadHandle("123"), 123u);
  EXPECT_EQ(ReadHandle("4294967295"), 4294967295u);
  EXPECT_EQ(ReadHandle("99999999999"), 4294967295u);
  EXPECT_EQ(ReadHandle("x"), 0u);
  // 64-bit values, a negative one in two's complement.
  EXPECT_EQ(ReadBytePosition("4294967296"), 4294967296u);
  // Does not fit in 32 bits, so a narrower step anywhere in the reading would show here.
  EXPECT_EQ(ReadBytePosition("5000000000"), 5000000000u);
  EXPECT_EQ(ReadBytePosition("-1"), UINT64_MAX);
  EXPECT_EQ(ReadBytePosition("44"), 44u);
  // The ceiling is the signed maximum, although the result is unsigned and "-1" gives a larger
  // value.
  EXPECT_EQ(ReadBytePosition("99999999999999999999999"), uint64_t{INT64_MAX});  // saturates
}

TEST(NumberConversion, TimesTakeTheClockFormUnclamped) {
  // 1 * 3600 + 30 * 60 = 5400, far above the maximum of 10: the limits apply to plain numbers and
  // not to the h:m:s form. So "0.5" is raised to 1 while "0:0:0.5" stays 0.5.
  EXPECT_EQ(ReadTime("1:30:00", 1.0, 10.0), 5400.0);
  EXPECT_EQ(ReadTime("0:0:0.5", 1.0, 10.0), 0.5);
  EXPECT_EQ(ReadTime("0.5", 1.0, 10.0), 1.0);
  EXPECT_EQ(ReadTime("1:30", 0.0, 100.0), 1.0);  // not a clock time: the number 1
  EXPECT_EQ(ReadTime("99", 1.0, 10.0), 10.0);
}

using Check = std::function<void(const RunSettings&)>;
// One command line and the check of what it leaves in the settings.
struct OptionCase {
  std::vector<std::string> args;  // the options; the names in.wav out.wav follow
  Check check;
};

// Option and arguments -> the fields they set, with the clamping at both ends.
const std::vector<OptionCase>& OptionCases() {
  // Built once and handed out by reference, as two tests walk the same list.
  static const std::vector<OptionCase> cases = {
      // General, input and output.
      {{"-silent"}, [](const RunSettings& s) { EXPECT_FALSE(s.bShowProgress); }},
      {{"-nv"}, [](const RunSettings& s) { EXPECT_FALSE(s.bShowProgress); }},
      {{"-q"}, [](const RunSettings& s) { EXPECT_TRUE(s.bQuiet && !s.bShowProgress); }},
      {{"-nsat"}, [](const RunSettings& s) { EXPECT_FALSE(s.bSatCheck); }},
      {{"-del"}, [](const RunSettings& s) { EXPECT_TRUE(s.bDeleteInput); }},
      {{"-dryrun"}, [](const RunSettings& s) { EXPECT_TRUE(s.bDryRun); }},
      {{"-levelplot", "a b.svg"}, [](const RunSettings& s) { EXPECT_EQ(s.szLevelPlot, "a b.svg"); }},
      {{"-nochkhdd"}, [](const RunSettings& s) { EXPECT_TRUE(s.bNoChkHdd); }},
      {{"-endless"}, [](const RunSettings& s) { EXPECT_TRUE(s.bEndless); EXPECT_FALSE(s.bStdin); }},
      {{"-udef1", "a b", "-udef2", "%1", "-udef3", "z"},
       [](const RunSettings& s) {
         // The texts are stored as typed: the blank does not split the first, and %1 is not
         // replaced while parsing.
         EXPECT_EQ(s.szUdef1, "a b");
         EXPECT_EQ(s.szUdef2, "%1");
         EXPECT_EQ(s.szUdef3, "z");
       }},
      {{"-tarvok", "4294967295"}, [](const RunSettings& s) { EXPECT_EQ(s.hTarvokWnd, 4294967295u); }},
      {{"-buf", "300"}, [](const RunSettings& s) { EXPECT_EQ(s.nBufferSize, 262144); }},
      {{"-buf", "2"}, [](const RunSettings& s) { EXPECT_EQ(s.nBufferSize, 4096); }},
      {{"-buf", "4096"}, [](const RunSettings& s) { EXPECT_EQ(s.nBufferSize, 1048576); }},
      {{"-buf", "64"}, [](const RunSettings& s) { EXPECT_EQ(s.nBufferSize, 65536); }},
      {{"-buf", "x"}, [](const RunSettings& s) { EXPECT_EQ(s.nBufferSize, 4096); }},
      {{"-pipebuf", "3"}, [](const RunSettings& s) { EXPECT_EQ(s.nPipeBufferSize, 4096); }},
      {{"-pipebuf", "5000"}, [](const RunSettings& s) { EXPECT_EQ(s.nPipeBufferSize, 2097152); }},
      {{"-pipebuf", "100"}, [](const RunSettings& s) { EXPECT_EQ(s.nPipeBufferSize, 102400); }},
      {{"-text"}, [](const RunSettings& s) { EXPECT_TRUE(s.bText); }},
      {{"-bits", "24"}, [](const RunSettings& s) {
         // The bit count and the sample type are separate fields; 1 is the WAVE tag for integer
         // PCM, 3 the one for floating point.
         EXPECT_EQ(s.nOutBits, 24);
         EXPECT_EQ(s.nOutTag, 1);
       }},
      {{"-bits", "F32"}, [](const RunSettings& s) {
         // The f may stand before or after the number and in either case: F32 here, 64f in the
         // next row.
         EXPECT_EQ(s.nOutBits, 32);
         EXPECT_EQ(s.nOutTag, 3);
       }},
      {{"-bits", "64f"}, [](const RunSettings& s) { EXPECT_EQ(s.nOutTag, 3); }},
      {{"-bits", "20"}, [](const RunSettings& s) { EXPECT_EQ(s.nOutBits, kBadOutBits); }},
      {{"-nodither"}, [](const RunSettings& s) { EXPECT_TRUE(s.bNoDither); }},
      {{"-device", "-5"}, [](const RunSettings& s) { EXPECT_EQ(s.nDevice, -5); }},
      {{"-device", "99999"}, [](const RunSettings& s) { EXPECT_EQ(s.nDevice, 99999); }},
      {{"-pipeout", "enc - %f.mp3"},
       [](const RunSettings& s) {
         // The %f stays in the template; parsing does not fill it in.
         EXPECT_TRUE(s.bPipeOut);
         EXPECT_EQ(s.szPipeTemplate, "enc - %f.mp3");
       }},
      {{"-exec", "x"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bExec);
         EXPECT_EQ(s.szExecTemplate, "x");
         // This is the default as well; -exec_nowin below differs from -exec in clearing it.
         EXPECT_TRUE(s.bExecNewConsole);
       }},
      {{"-exec_nowin", "y"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bExec);
         EXPECT_EQ(s.szExecTemplate, "y");
         EXPECT_FALSE(s.bExecNewConsole);
       }},
      {{"-outfile", "names.txt"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bOutList);
         EXPECT_EQ(s.szOutListFile, "names.txt");
       }},
      {{"-outfile_fm", "17"},
       [](const RunSettings& s) {
         // Sets the same flag as -outfile, with a handle in place of a file name.
         EXPECT_TRUE(s.bOutList);
         EXPECT_EQ(s.hOutListMap, 17u);
       }},
      {{"-headofs", "100", "8000", "1", "8"},
       [](const RunSettings& s) {
         // The four numbers are header size, sample rate, channels and bits.
         EXPECT_TRUE(s.bHeadOfs);
         EXPECT_EQ(s.nHeaderSize, 100u);
         EXPECT_EQ(s.InFormat.nSamplesPerSec, 8000u);
         EXPECT_EQ(s.InFormat.nChannels, 1);
         EXPECT_EQ(s.InFormat.wBitsPerSample, 8);
         // The data size is what is left of 2147483647 after the header: 2147483647 - 100.
         EXPECT_EQ(s.nDataSize, 2147483547u);
       }},
      {{"-headofs", "-1", "44100", "2", "16"},
       [](const RunSettings& s) {
         // -1 wraps round to the largest unsigned 32-bit value, and taking it away from 2147483647
         // adds one, which gives the data size below.
         EXPECT_EQ(s.nHeaderSize, 4294967295u);
         EXPECT_EQ(s.nDataSize, 2147483648u);  // not clamped
         // 44100 frames of 2 channels with 2 bytes each: 44100 * 4.
         EXPECT_EQ(s.InFormat.nAvgBytesPerSec, 176400u);
       }},
      {{"-nosignal", "10", "44100", "2", "16"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.InFormat.nSamplesPerSec, 44100u);
         EXPECT_EQ(s.InFormat.nBlockAlign, 4);
         // 10 seconds at 44100 * 4 bytes per second.
         EXPECT_EQ(s.nDataSize, 1764000u);
         EXPECT_FALSE(s.bNoSignal);  // only the input name selects the signal
       }},
      {{"-mixfile", "0.5", "11", "m.wav"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bMixFile);
         EXPECT_EQ(s.dMixFileLevel1, 0.5);
         // 11 is above the limit of 10. The first level is within range and stays.
         EXPECT_EQ(s.dMixFileLevel2, 10.0);
         EXPECT_EQ(s.szMixFile, "m.wav");
       }},
      {{"-mixfile", "-1", "x", "m.wav"},
       [](const RunSettings& s) {
         // Two ways to zero: -1 is raised to the lower limit, and "x" has no digits and reads as
         // 0.
         EXPECT_EQ(s.dMixFileLevel1, 0.0);
         EXPECT_EQ(s.dMixFileLevel2, 0.0);
       }},
      {{"-rsmp"}, [](const RunSettings& s) { EXPECT_TRUE(s.bResample); }},
      {{"-rate", "22050"}, [](const RunSettings& s) {
         EXPECT_EQ(s.nRateTarget, 22050u);
         EXPECT_FALSE(s.bResample);  // the settings check turns it on
       }},
      {{"-rate", "500000"}, [](const RunSettings& s) { EXPECT_EQ(s.nRateTarget, 384000u); }},
      {{"-rate", "100"}, [](const RunSettings& s) { EXPECT_EQ(s.nRateTarget, 8000u); }},

      // Levels, volume and simple stages.
      {{"-vol", "0"}, [](const RunSettings& s) { EXPECT_EQ(s.dVolume, 0.1); }},
      {{"-vol", "250"}, [](const RunSettings& s) { EXPECT_EQ(s.dVolume, 100.0); }},
      {{"-vol", "1.5"}, [](const RunSettings& s) { EXPECT_EQ(s.dVolume, 1.5); }},
      {{"-normal", "2"},
       [](const RunSettings& s) {
         // The mode tells which option set the level, and with it the unit. Here the level is a
         // factor from 0.1 to 1, so 2 becomes 1.
         EXPECT_EQ(s.nNormalMode, 1);
         EXPECT_EQ(s.dNormalLevel, 1.0);
       }},
      {{"-normal", "0.05"}, [](const RunSettings& s) { EXPECT_EQ(s.dNormalLevel, 0.1); }},
      {{"-reg", "0.7"},
       [](const RunSettings& s) {
         // Sets the same mode and level as -normal.
         EXPECT_EQ(s.nNormalMode, 1);
         EXPECT_EQ(s.dNormalLevel, 0.7);
       }},
      {{"-normal_db", "3"},
       [](const RunSettings& s) {
         // In this mode the level is in dB from -96 to 0, so 3 comes down to 0.
         EXPECT_EQ(s.nNormalMode, 2);
         EXPECT_EQ(s.dNormalLevel, 0.0);
       }},
      {{"-normal_db", "-120"}, [](const RunSettings& s) { EXPECT_EQ(s.dNormalLevel, -96.0); }},
      {{"-normal_avg", "-20"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nNormalMode, 3);
         EXPECT_EQ(s.dNormalLevel, -20.0);
         EXPECT_EQ(s.dLimiterMax, -0.1);
         // The option shortens the limiter length to 100; with no options it is 200. A change to
         // the default alone would not show here.
         EXPECT_EQ(s.nLimiterLength, 100);
       }},
      {{"-normal_rms", "5"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nNormalMode, 5);
         EXPECT_EQ(s.dNormalLevel, 0.0);
         EXPECT_EQ(s.nLimiterLength, 100);
       }},
      {{"-normal_avg_limit", "-18", "-1.5", "5"},
       [](const RunSettings& s) {
         // The same mode as -normal_avg, with the limiter's level and length given too. The length
         // goes from 10 to 2000, so 5 becomes 10.
         EXPECT_EQ(s.nNormalMode, 3);
         EXPECT_EQ(s.dNormalLevel, -18.0);
         EXPECT_EQ(s.dLimiterMax, -1.5);
         EXPECT_EQ(s.nLimiterLength, 10);
       }},
      {{"-normal_rms_limit", "-200", "1", "3000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nNormalMode, 5);
         EXPECT_EQ(s.dNormalLevel, -96.0);
         // The limiter level may not be above 0 dB, so 1 becomes 0.
         EXPECT_EQ(s.dLimiterMax, 0.0);
         EXPECT_EQ(s.nLimiterLength, 2000);
       }},
      {{"-normal_lufs", "-90"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nNormalMode, 6);
         // The lowest level here is -70, not the -96 of the other dB modes.
         EXPECT_EQ(s.dNormalLevel, -70.0);
         EXPECT_EQ(s.nLimiterLength, 100);
         EXPECT_EQ(s.dTruePeakMax, -1.0);
         // The flag records that -truepeak was typed, which the value cannot tell: -1 is in place
         // without it.
         EXPECT_FALSE(s.bTruePeakGiven);
       }},
      {{"-normal_lufs", "-16", "-truepeak", "2"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.dNormalLevel, -16.0);
         // 2 is above the limit of 0; the level set by -normal_lufs before it is left alone.
         EXPECT_EQ(s.dTruePeakMax, 0.0);
         EXPECT_TRUE(s.bTruePeakGiven);
       }},
      {{"-fin", "0", "-fout", "20"},
       [](const RunSettings& s) {
         // Both fades run from 0.1 to 10, so 0 does not switch a fade off but gives the shortest
         // one.
         EXPECT_EQ(s.dFadeIn, 0.1);
         EXPECT_EQ(s.dFadeOut, 10.0);
       }},
      {{"-ofs", "-40000", "40000"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bOffset);
         // Kept as typed, though outside the 16-bit range: parsing sets no limit here that these
         // values reach.
         EXPECT_EQ(s.nOffsetLeft, -40000);
         EXPECT_EQ(s.nOffsetRight, 40000);
       }},
      {{"-autoofs"}, [](const RunSettings& s) { EXPECT_TRUE(s.bAutoOffset); }},
      {{"-mix", "150"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bMix);
         // The level runs from 0 to 100; 150 is cut to 100 and the -3 of the next row is raised to
         // 0.
         EXPECT_EQ(s.nMixLevel, 100);
       }},
      {{"-mix", "-3"}, [](const RunSettings& s) { EXPECT_EQ(s.nMixLevel, 0); }},
      {{"-phinv"}, [](const RunSettings& s) { EXPECT_TRUE(s.bPhaseInvert); }},
      {{"-addsin", "2", "440", "6", "0", "300000", "0", "400"},
       [](const RunSettings& s) {
         // After the count come three numbers for each tone, in the order frequency, dB, phase:
         // 440 6 0, then 300000 0 400.
         EXPECT_EQ(s.nSines, 2);
         EXPECT_EQ(s.nSineFreq[0], 440);
         EXPECT_EQ(s.nSineDb[0], 6);
         EXPECT_EQ(s.nSinePhase[0], 0);
         EXPECT_EQ(s.nSineFreq[1], 192000);  // half the highest rate; the check takes the input's
         // The dB value runs from 1 to 96, so 0 becomes 1; the phase stops at 360.
         EXPECT_EQ(s.nSineDb[1], 1);
         EXPECT_EQ(s.nSinePhase[1], 360);
       }},
      {{"-addsin", "0", "100", "200", "-1"},  // the count is at least 1
       [](const RunSettings& s) {
         // With the count raised to 1 the three numbers after it are still taken. Left at 0, the
         // 100 would be read as a file name.
         EXPECT_EQ(s.nSines, 1);
         EXPECT_EQ(s.nSineFreq[0], 100);
         EXPECT_EQ(s.nSineDb[0], 96);
         EXPECT_EQ(s.nSinePhase[0], 0);
       }},
      {{"-addspc", "1.5", "9"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.dAddSpcHead, 1.5);
         // The tail stops at 5; the head, within range, stays 1.5.
         EXPECT_EQ(s.dAddSpcTail, 5.0);
       }},

      // Filters.
      {{"-lpf", "8000"},
       [](const RunSettings& s) {
         // -lpf, -hpf, -bpf and -bsf set types 0 to 3 and share the cutoff fields.
         EXPECT_TRUE(s.bFir);
         EXPECT_EQ(s.nFilterType, 0);
         EXPECT_EQ(s.nCutoff, 8000);
       }},
      {{"-hpf", "300000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nFilterType, 1);
         // The upper limit is 192000, half of the highest rate that -rate takes.
         EXPECT_EQ(s.nCutoff, 192000);
       }},
      {{"-bpf", "-5", "3000"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bFir);
         EXPECT_EQ(s.nFilterType, 2);
         // A band has its lower edge in nCutoffLow and its upper one in nCutoff, the field a
         // single cutoff uses. -5 is raised to 0.
         EXPECT_EQ(s.nCutoffLow, 0);
         EXPECT_EQ(s.nCutoff, 3000);
       }},
      {{"-bsf", "1000", "2000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nFilterType, 3);
         EXPECT_EQ(s.nCutoffLow, 1000);
         EXPECT_EQ(s.nCutoff, 2000);
       }},
      {{"-db", "10"}, [](const RunSettings& s) { EXPECT_EQ(s.nAttenuation, 20); }},
      {{"-db", "500"}, [](const RunSettings& s) { EXPECT_EQ(s.nAttenuation, 200); }},
      {{"-firln", "1"}, [](const RunSettings& s) { EXPECT_EQ(s.nFirLength, 3); }},
      {{"-firln", "2000"}, [](const RunSettings& s) { EXPECT_EQ(s.nFirLength, 1023); }},
      {{"-firout"}, [](const RunSettings& s) { EXPECT_TRUE(s.bFilterOut); }},
      {{"-iirout"}, [](const RunSettings& s) { EXPECT_TRUE(s.bFilterOut); }},
      {{"-iir_lpf", "500"},
       [](const RunSettings& s) {
         // The type numbers are the same as for the FIR options; just the flag tells which filter
         // is meant.
         EXPECT_TRUE(s.bIir);
         EXPECT_FALSE(s.bFir);
         EXPECT_EQ(s.nFilterType, 0);
         EXPECT_EQ(s.nCutoff, 500);
       }},
      {{"-iir_hpf", "50"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bIir);
         EXPECT_EQ(s.nFilterType, 1);
         EXPECT_EQ(s.nCutoff, 50);
       }},
      {{"-iir_bpf", "100", "99999"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bIir);
         EXPECT_EQ(s.nFilterType, 2);
         EXPECT_EQ(s.nCutoffLow, 100);
         EXPECT_EQ(s.nCutoff, 99999);
       }},
      {{"-demp"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bIir);
         // A type of its own that takes no argument. The cutoff is not set by the user and has its
         // default value, 10000.
         EXPECT_EQ(s.nFilterType, 4);
         EXPECT_EQ(s.nCutoff, 10000);
       }},
      // The last filter option decides the shared fields; both flags stay.
      {{"-iir_hpf", "200", "-lpf", "8000"},
       [](const RunSettings& s) {
         // Nothing clears the earlier flag while parsing, so with both set the type and cutoff
         // come from -lpf alone.
         EXPECT_TRUE(s.bIir);
         EXPECT_TRUE(s.bFir);
         EXPECT_EQ(s.nFilterType, 0);
         EXPECT_EQ(s.nCutoff, 8000);
       }},
      {{"-eq", "3", "1.5", "-20", "20"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bEq);
         // The count says how many levels follow. They are limited to 12 dB either way, so -20 and
         // 20 become -12 and 12.
         EXPECT_EQ(s.nEqBands, 3);
         EXPECT_EQ(s.dEqLevel[0], 1.5);
         EXPECT_EQ(s.dEqLevel[1], -12.0);
         EXPECT_EQ(s.dEqLevel[2], 12.0);
       }},
      {{"-eq", "0"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bEq);
         // Zero bands is accepted, unlike the count of -addsin, and then no level is taken from
         // the command line.
         EXPECT_EQ(s.nEqBands, 0);
       }},
      {{"-eqln", "2"}, [](const RunSettings& s) { EXPECT_EQ(s.nEqLength, 3); }},
      {{"-eqln", "64"}, [](const RunSettings& s) { EXPECT_EQ(s.nEqLength, 64); }},  // oddness is checked later
      {{"-eqout", "-eqlog"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bEqOut);
         EXPECT_TRUE(s.bEqLog);
       }},
      {{"-dyn", "0.5", "2", "-1"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bDyn);
         // The order is X, Y, maximum. 2 comes down to 1 and -1 up to 0.
         EXPECT_EQ(s.dDynX, 0.5);
         EXPECT_EQ(s.dDynY, 1.0);
         EXPECT_EQ(s.dDynMax, 0.0);
       }},
      {{"-dynout"}, [](const RunSettings& s) { EXPECT_TRUE(s.bDynOut); }},
      {{"-med", "-medln", "2000"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bMedian);
         // The longest length is 1023, as for -firln.
         EXPECT_EQ(s.nMedLength, 1023);
       }},
      {{"-adp", "-adptrain", "-adpout"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bAdp);
         EXPECT_TRUE(s.bAdpTrain);
         EXPECT_TRUE(s.bAdpOut);
       }},
      {{"-adpln", "3"}, [](const RunSettings& s) { EXPECT_EQ(s.nAdpLength, 4); }},
      {{"-adplate", "20000"}, [](const RunSettings& s) { EXPECT_EQ(s.nAdpLate, 10000); }},
      {{"-adplate", "0"}, [](const RunSettings& s) { EXPECT_EQ(s.nAdpLate, 1); }},
      {{"-mdct", "0.3", "0"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bTf);
         // -dwt, -fft and -mdct set types 0, 1 and 2 and share the level, threshold and length
         // fields.
         EXPECT_EQ(s.nTfType, 2);
         EXPECT_EQ(s.dTfLevel, 0.3);
         // A typed threshold is at least 1, although the default without the option is 0.
         EXPECT_EQ(s.dTfThreshold, 1.0);
       }},
      {{"-fft", "5", "200000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nTfType, 1);
         // The level stops at 1 and the threshold at 100000.
         EXPECT_EQ(s.dTfLevel, 1.0);
         EXPECT_EQ(s.dTfThreshold, 100000.0);
       }},
      {{"-dwt", "50"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bTf);
         EXPECT_EQ(s.nTfType, 0);
         EXPECT_EQ(s.dTfThreshold, 50.0);
         // -dwt takes just a threshold, so the level keeps its default.
         EXPECT_EQ(s.dTfLevel, 0.1);
       }},
      {{"-mdctln", "10"}, [](const RunSettings& s) { EXPECT_EQ(s.nTfLength, 64); }},
      {{"-fftln", "100000"}, [](const RunSettings& s) { EXPECT_EQ(s.nTfLength, 8192); }},
      {{"-dwtln", "1000"}, [](const RunSettings& s) { EXPECT_EQ(s.nTfLength, 1000); }},

      // Segmentation.
      {{"-cut", "1:30:00", "-5"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nCutBlocks, 1);
         // 1:30:00 is 1 * 3600 + 30 * 60 seconds. The negative end becomes 0.
         EXPECT_EQ(s.dCutStart[0], 5400.0);
         EXPECT_EQ(s.dCutEnd[0], 0.0);
         EXPECT_FALSE(s.bCutTail);
       }},
      {{"-cuttail", "2", "1e6"},
       [](const RunSettings& s) {
         // Fills the same first block as -cut; the flag alone marks the difference.
         EXPECT_TRUE(s.bCutTail);
         EXPECT_EQ(s.dCutStart[0], 2.0);
         EXPECT_EQ(s.dCutEnd[0], 1e6);  // no maximum
       }},
      {{"-cutm", "2", "1", "2", "0:1:0", "-3"},
       [](const RunSettings& s) {
         // Two blocks, so two pairs of start and end follow; 0:1:0 is 60 seconds and -3 becomes 0.
         EXPECT_EQ(s.nCutBlocks, 2);
         EXPECT_EQ(s.dCutStart[0], 1.0);
         EXPECT_EQ(s.dCutEnd[0], 2.0);
         EXPECT_EQ(s.dCutStart[1], 60.0);
         EXPECT_EQ(s.dCutEnd[1], 0.0);
       }},
      {{"-cutb", "44", "5000000000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nCutBlocks, 1);
         // In bytes the second number is a size and not an end. 5000000000 needs more than 32
         // bits.
         EXPECT_EQ(s.nCutStartByte[0], 44u);
         EXPECT_EQ(s.nCutSizeByte[0], 5000000000u);
       }},
      {{"-cutmb", "2", "0", "100", "-1", "4294967296"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nCutBlocks, 2);
         EXPECT_EQ(s.nCutStartByte[0], 0u);
         EXPECT_EQ(s.nCutSizeByte[0], 100u);
         // A negative position is not raised to 0 as a time is, but wraps round to the largest
         // 64-bit value.
         EXPECT_EQ(s.nCutStartByte[1], UINT64_MAX);
         EXPECT_EQ(s.nCutSizeByte[1], 4294967296u);
       }},
      {{"-split", "0.5"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bSplit);
         // A plain number is at least 1 second here. The next row gets 0.5 through because the
         // clock form is not limited.
         EXPECT_EQ(s.dSplitTime[0], 1.0);
       }},
      {{"-split", "0:0:0.5"}, [](const RunSettings& s) { EXPECT_EQ(s.dSplitTime[0], 0.5); }},
      {{"-split", "100000"}, [](const RunSettings& s) { EXPECT_EQ(s.dSplitTime[0], 72000.0); }},
      {{"-split2", "3", "10", "0", "0:2:0"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bSplit);
         EXPECT_EQ(s.dSplitTime[0], 10.0);
         // The lists have a lower minimum than -split, 0.1 in place of 1.
         EXPECT_EQ(s.dSplitTime[1], 0.1);
         EXPECT_EQ(s.dSplitTime[2], 120.0);
         // The entry after the last one typed stays 0.
         EXPECT_EQ(s.dSplitTime[3], 0.0);
       }},
      {{"-split3", "3", "10", "25", "40"},
       [](const RunSettings& s) {
         // The typed numbers are points in time, and what is stored is the length of each piece:
         // 10, 25 - 10 and 40 - 25. -split2 above stores its numbers as they are.
         EXPECT_EQ(s.dSplitTime[0], 10.0);
         EXPECT_EQ(s.dSplitTime[1], 15.0);
         EXPECT_EQ(s.dSplitTime[2], 15.0);
       }},
      // Differences use the clamped values: 0 becomes 0.1.
      {{"-split3", "2", "0", "5"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.dSplitTime[0], 0.1);
         // Written as a subtraction because the comparison is exact, and 5.0 - 0.1 need not be the
         // same double as 4.9.
         EXPECT_EQ(s.dSplitTime[1], 5.0 - 0.1);
       }},
      {{"-splitkbyte", "3000000"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bSplit);
         // -splitkbr differs from -splitkbyte by this flag; both store bytes.
         EXPECT_FALSE(s.bSplitRealSize);
         // 3000000 * 1024 would be 3072000000; the value is held at 2147483648, which is 2097152 *
         // 1024.
         EXPECT_EQ(s.nSplitBytes, 2147483648u);
       }},
      {{"-splitkbr", "0"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bSplitRealSize);
         // 0 is raised to 1, and 1 * 1024 bytes is stored.
         EXPECT_EQ(s.nSplitBytes, 1024u);
       }},
      {{"-splitbm", "2", "1000", "-1"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bSplit);
         EXPECT_EQ(s.nSplitByteList[0], 1000u);
         // -1 wraps round to the largest 32-bit value; these entries are narrower than the 64-bit
         // positions of -cutmb.
         EXPECT_EQ(s.nSplitByteList[1], 4294967295u);
         EXPECT_EQ(s.nSplitByteList[2], 0u);
       }},
      {{"-nosound", "0.05", "2000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 2);
         // Tells the scale of the levels. With it set they run up to 1024, without it up to 8.
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.dSilenceTime, 0.1);
         EXPECT_EQ(s.dSoundLevel, 1024.0);
         // One typed level serves for both sound and silence; 2000 is cut to 1024 before it is
         // stored in both.
         EXPECT_EQ(s.dSilenceLevel, 1024.0);
         EXPECT_EQ(s.nSuspendTime, 0);
         // This and the stop time equal the defaults, 14400.
         EXPECT_EQ(s.nModeSwitchTime, 14400);
         EXPECT_EQ(s.nStopTime, 14400);
       }},
      {{"-nosnd", "20", "9"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 2);
         EXPECT_FALSE(s.bLevel16);
         // The silence time runs from 0.1 to 10, so 20 becomes 10.
         EXPECT_EQ(s.dSilenceTime, 10.0);
         EXPECT_EQ(s.dSoundLevel, 8.0);
         // The third argument is left out here, and the silence level follows the sound level,
         // both cut from 9 to 8.
         EXPECT_EQ(s.dSilenceLevel, 8.0);
       }},
      {{"-nosnd2", "1", "300", "0"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 2);
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.dSoundLevel, 300.0);
         // With two levels typed they are limited one by one: 300 stays and 0 is raised to 1.
         EXPECT_EQ(s.dSilenceLevel, 1.0);
       }},
      {{"-nosound_detail", "7", "0.5", "300", "100"},
       [](const RunSettings& s) {
         // The stored mode is the typed one, held to 0 to 2, plus one: 7 gives 3, the -1 of the
         // next row gives 1, and the 1 of -nosound_detail2 gives 2.
         EXPECT_EQ(s.nSilenceMode, 3);
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.dSilenceTime, 0.5);
         EXPECT_EQ(s.dSoundLevel, 300.0);
         EXPECT_EQ(s.dSilenceLevel, 100.0);
       }},
      {{"-nosound_detail", "-1", "1", "1", "1"}, [](const RunSettings& s) { EXPECT_EQ(s.nSilenceMode, 1); }},
      {{"-nosound_detail2", "1", "2", "10", "5", "60", "20000", "-4"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 2);
         EXPECT_EQ(s.dSilenceTime, 2.0);
         // The last three numbers are the suspend, mode switch and stop times. 20000 is cut to
         // 14400 and -4 raised to 0.
         EXPECT_EQ(s.nSuspendTime, 60);
         EXPECT_EQ(s.nModeSwitchTime, 14400);
         EXPECT_EQ(s.nStopTime, 0);
       }},
      // -nosound_stop keeps the silence time an earlier option set.
      {{"-nosnd", "3", "1", "-nosound_stop", "90", "5000"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 5);
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.nStopTime, 90);
         // The option has one level, used for sound and silence alike; 5000 is cut to 1024. The
         // 3.0 below comes from -nosnd.
         EXPECT_EQ(s.dSoundLevel, 1024.0);
         EXPECT_EQ(s.dSilenceLevel, 1024.0);
         EXPECT_EQ(s.dSilenceTime, 3.0);
       }},
      {{"-headcut", "100"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 4);
         EXPECT_FALSE(s.bLevel16);
         // The same 100 gives 8 here and stays 100 with -headcut2, because the limit depends on
         // the scale of the option.
         EXPECT_EQ(s.dSoundLevel, 8.0);
       }},
      {{"-headcut2", "100"},
       [](const RunSettings& s) {
         EXPECT_EQ(s.nSilenceMode, 4);
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.dSoundLevel, 100.0);
       }},
      // Levels in dB are kept as typed, past the unit ranges too, and read
      // as no number warning; a plain level after one forgets it.
      {{"-nosound", "1", "-45dB"},
       [](const RunSettings& s) {
         // A dB level has an optional field of its own beside the plain one, and a single level
         // fills both the sound and the silence side.
         EXPECT_EQ(s.dSoundLevelDb, -45.0);
         EXPECT_EQ(s.dSilenceLevelDb, -45.0);
         EXPECT_TRUE(s.NumberWarnings.empty());
       }},
      {{"-nosnd2", "1", "-20.5 DB", "300"},
       [](const RunSettings& s) {
         // The suffix may be in capitals and have a blank before it.
         EXPECT_EQ(s.dSoundLevelDb, -20.5);
         // The two levels are independent: one can be in dB while the other is a plain number.
         EXPECT_FALSE(s.dSilenceLevelDb.has_value());
         EXPECT_EQ(s.dSilenceLevel, 300.0);
       }},
      {{"-nosound_detail", "0", "1", "-200db", "+3dB", "-headcut", "-3dB"},
       [](const RunSettings& s) {
         // -headcut replaces the sound level and leaves the silence level of the earlier option.
         // +3 is kept although it is above 0 dB.
         EXPECT_EQ(s.dSoundLevelDb, -3.0);
         EXPECT_EQ(s.dSilenceLevelDb, 3.0);
       }},
      {{"-nosound_stop", "5", "-60dB", "-nosound", "1", "40"},
       [](const RunSettings& s) {
         // A dB level left behind from -nosound_stop would compete with the plain 40 typed after
         // it.
         EXPECT_FALSE(s.dSoundLevelDb.has_value());
         EXPECT_FALSE(s.dSilenceLevelDb.has_value());
         EXPECT_EQ(s.dSoundLevel, 40.0);
       }},
      // No dB level: the suffix alone, or a number that does not end at it.
      {{"-headcut2", "dB"}, [](const RunSettings& s) { EXPECT_FALSE(s.dSoundLevelDb.has_value()); }},
      {{"-headcut2", "-4x dB"}, [](const RunSettings& s) { EXPECT_FALSE(s.dSoundLevelDb.has_value()); }},
      // bLevel16 stays once set; -headcutting is -headcut2.
      {{"-headcutting", "2000", "-headcut", "3"},
       [](const RunSettings& s) {
         EXPECT_TRUE(s.bLevel16);
         EXPECT_EQ(s.dSoundLevel, 3.0);
       }},
  };
  return cases;
}

TEST(OptionTable, EachOptionSetsItsFields) {
  for (const OptionCase& c : OptionCases()) {
    // The checks are lambdas far from this loop, so the trace names the command line that failed.
    SCOPED_TRACE(Join(c.args));
    std::vector<std::string> args = c.args;
    args.push_back("in.wav");
    args.push_back("out.wav");
    // Has to stop here on failure: the check would otherwise run on settings that were not parsed
    // to the end.
    ASSERT_EQ(Parse(args), ParseResult::kOk);
    c.check(g_Settings);
    // The two names also prove that the option took exactly its own arguments. One too few would
    // leave a number to be read as a name, one too many would swallow in.wav.
    EXPECT_EQ(g_Settings.szInName, "in.wav");
    EXPECT_EQ(g_Settings.szOutArg, "out.wav");
  }
}

TEST(OptionTable, HasTheOneHundredAndOneOptionsAndTheCasesCoverThem) {
  // The fixed count makes a change to the table fail here until the number, and with it the list
  // of cases, is looked at.
  ASSERT_EQ(OptionTableSize(), 101);
  std::set<std::string> names;
  for (int i = 0; i < OptionTableSize(); ++i) names.insert(OptionTable()[i].name);
  // A set keeps one of two equal names, so a repeated name makes it smaller than the table.
  EXPECT_EQ(names.size(), 101u) << "duplicate option name";
  std::set<std::string> tested = {"-f", "-fmap", "-info"};  // tested with the walk
  for (const OptionCase& c : OptionCases()) {
    for (const auto& a : c.args) {
      // The arguments hold values as well as options; those that are no option name, such as
      // "8000", are passed over.
      if (names.count(a)) tested.insert(a);
    }
  }
  // Goes on after a failure, so one run lists all the options that lack a case.
  for (const auto& n : names) EXPECT_TRUE(tested.count(n)) << n << " has no case";
}

// Pins the values that hold when no option is typed. The cases above rely on several of them for
// fields their option leaves alone.
TEST(OptionTable, DefaultsWithoutOptions) {
  ASSERT_EQ(Parse({"in.wav", "out.wav"}), ParseResult::kOk);
  const RunSettings& s = g_Settings;
  EXPECT_TRUE(s.bShowProgress);
  EXPECT_TRUE(s.bSatCheck);
  EXPECT_TRUE(s.bExecNewConsole);
  // Sizes are kept in bytes while the options take kilobytes: 256 * 1024 here and 512 * 1024 for
  // the pipe.
  EXPECT_EQ(s.nBufferSize, 262144);
  EXPECT_EQ(s.nPipeBufferSize, 524288);
  EXPECT_EQ(s.nDevice, -1);
  EXPECT_EQ(s.dVolume, 1.0);
  EXPECT_EQ(s.dMixFileLevel1, 1.0);
  EXPECT_EQ(s.dMixFileLevel2, 1.0);
  EXPECT_EQ(s.nMixLevel, 50);
  EXPECT_EQ(s.nCutoff, 10000);
  EXPECT_EQ(s.nAttenuation, 150);
  EXPECT_EQ(s.nFirLength, 63);
  EXPECT_EQ(s.nEqBands, 10);
  EXPECT_EQ(s.nEqLength, 127);
  EXPECT_EQ(s.dDynMax, 1.0);
  EXPECT_EQ(s.nMedLength, 5);
  EXPECT_EQ(s.nAdpLength, 127);
  EXPECT_EQ(s.nAdpLate, 2048);
  EXPECT_EQ(s.dTfLevel, 0.1);
  EXPECT_EQ(s.dTfThreshold, 0.0);
  EXPECT_EQ(s.dTfUpper, 1.0);
  EXPECT_EQ(s.nTfLength, 2048);
  EXPECT_EQ(s.dLimiterMax, -0.1);
  // Twice the length that -normal_avg, -normal_rms and -normal_lufs put in its place.
  EXPECT_EQ(s.nLimiterLength, 200);
  EXPECT_EQ(s.dSilenceTime, 0.1);
  EXPECT_EQ(s.dSoundLevel, 1.0);
  EXPECT_EQ(s.dSilenceLevel, 1.0);
  EXPECT_EQ(s.nModeSwitchTime, 14400);
  EXPECT_EQ(s.nStopTime, 14400);
  EXPECT_EQ(s.nNormalMode, 0);
  EXPECT_EQ(s.nSilenceMode, 0);
  // For a plain name without a directory the output name and the file name come out the same.
  EXPECT_EQ(s.szOutName, "out.wav");
  EXPECT_EQ(s.szOutFileName, "out.wav");
  EXPECT_FALSE(s.bStdout);
}

}  // namespace
}  // namespace sondrix
