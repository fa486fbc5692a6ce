/*
 * Checks which typed numbers count as read in full, and which warnings the command line parser
 * leaves for those that do not. The first test asks NumberReadsAsTyped directly; the second parses
 * a whole command line and reads the list in g_Settings.NumberWarnings. That list mixes two sorts,
 * texts read in part and values that had to be changed, and the test separates them before
 * comparing.
 */
#include "settings/number_warnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "support/parse_arguments.h"

namespace sondrix {
namespace {

// One text, the kind of number it is read as, and whether the whole text is used. The kind
// matters: "63.0" fails as an integer, and "1:30" fails as a time because the clock form needs two
// colons.
struct TextCase {
  const char* text;
  NumberKind kind;
  bool as_typed;
};

TEST(NumberReadsAsTyped, OnlyANumberWithBlanksAroundIsTakenAsTyped) {
  const TextCase cases[] = {
      {"8000", NumberKind::kInteger, true},
      {" +8000 \t", NumberKind::kInteger, true},
      {"-5", NumberKind::kInteger, true},
      {"8k", NumberKind::kInteger, false},
      {"63.0", NumberKind::kInteger, false},
      {"0x10", NumberKind::kInteger, false},
      {"- 5", NumberKind::kInteger, false},
      {"", NumberKind::kInteger, false},
      {"abc", NumberKind::kInteger, false},
      {"1e3", NumberKind::kReal, true},
      {".5", NumberKind::kReal, true},
      {"5.", NumberKind::kReal, true},
      {"-0.25E-2 ", NumberKind::kReal, true},
      {"1e", NumberKind::kReal, false},
      {"1.5dB", NumberKind::kReal, false},
      {".", NumberKind::kReal, false},
      {"inf", NumberKind::kReal, false},
      {"2m", NumberKind::kTime, false},
      {"90", NumberKind::kTime, true},
      {"1:30", NumberKind::kTime, false},
      {"1:2:3:4", NumberKind::kTime, false},
      {"0:1:30", NumberKind::kTime, true},
      {" 1 : 2 : 3.5 ", NumberKind::kTime, true},
      {"0::30", NumberKind::kTime, true},
      {"0:1:3x", NumberKind::kTime, false},
      {"0:x:30", NumberKind::kTime, false},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(NumberReadsAsTyped(c.text, c.kind), c.as_typed) << '"' << c.text << '"';
  }
}

// Every kind of argument is checked, in the order typed, with the value the
// option ends up using.
TEST(NumberWarnings, NameTheOptionTheTextAndTheValueUsed) {
  // The counts in the list decide how many texts belong to an option: -split3 2 takes "1:30" and
  // "4s", and -cutmb 1 takes the pair "100b" and "0".
  ASSERT_EQ(test::ParseFresh({"-lpf", "8k", "-buf", "300k", "-normal", "2x", "-headofs", "44", "8000Hz", "1", "16",
                              "-split3", "2", "1:30", "4s", "-cutmb", "1", "100b", "0", "-device", "1 2",
                              "in.wav", "out.wav"}),
            ParseResult::kOk);
  struct Expected {
    // Here value is the number in use after any limit, so "2x" for -normal is listed with 1 and
    // not 2.
    const char* option;
    const char* text;
    double value;
    bool time;
  };
  const Expected expected[] = {
      {"-lpf", "8k", 8, false},         {"-buf", "300k", 256, false},  // not a power of two
      {"-normal", "2x", 1.0, false},    {"-headofs", "8000Hz", 8000, false},
      {"-split3", "1:30", 1, true},     {"-split3", "4s", 4, true},
      {"-cutmb", "100b", 100, false},   {"-device", "1 2", 1, false},
  };
  // The values outside their range, or no power of two, are noted too.
  std::vector<NumberWarning> w, clamped;
  // One text can give two entries: "300k" is noted once for its k and once because 300 is no power
  // of two.
  for (const NumberWarning& n : g_Settings.NumberWarnings) (n.bClamped || n.bNotPowerOfTwo ? clamped : w).push_back(n);
  ASSERT_EQ(clamped.size(), 2u);
  EXPECT_EQ(clamped[0].szOption, "-buf");
  EXPECT_TRUE(clamped[0].bNotPowerOfTwo);
  // dRead is the number as read and dValue the one used: 300 goes down to 256, the next power of
  // two below it.
  EXPECT_EQ(clamped[0].dRead, 300);
  EXPECT_EQ(clamped[0].dValue, 256);
  EXPECT_EQ(clamped[1].szOption, "-normal");
  EXPECT_TRUE(clamped[1].bClamped);
  EXPECT_EQ(clamped[1].dRead, 2.0);
  EXPECT_EQ(clamped[1].dValue, 1.0);
  EXPECT_EQ(clamped[1].dLow, 0.1);
  EXPECT_EQ(clamped[1].dHigh, 1.0);
  // Must stop the test on a mismatch, since the loop below indexes both lists by the same number.
  ASSERT_EQ(w.size(), std::size(expected));
  for (size_t i = 0; i < w.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(w[i].szOption, expected[i].option);
    EXPECT_EQ(w[i].szText, expected[i].text);
    EXPECT_EQ(w[i].dValue, expected[i].value);
    EXPECT_EQ(w[i].bTime, expected[i].time);
  }
  // The conversion itself is unchanged.
  EXPECT_EQ(g_Settings.nCutoff, 8);
  // The setting holds the length between the two split points, 4 - 1 = 3, while the warning above
  // names the point itself, 4.
  EXPECT_EQ(g_Settings.dSplitTime[1], 3.0);
}

}  // namespace
}  // namespace sondrix
