// The English texts say what the program does, with the units written as
// an audio engineer writes them (Hz, dB, s), and no word of the Windows
// console on Linux.
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {


// Every expected line is matched through to its newline, so words added at its end fail the test
// just as a changed unit does. The help is read from standard output, while the reports in the
// next test are read from standard error.
TEST(EnglishTexts, HelpSaysWhatEachOptionDoes) {
  TempDir dir;
  RunResult r = RunSondrix(dir, {"--help"}, {.env = kEnglishEnv});
  ASSERT_EQ(r.exit_status, 0);
  for (const char* line : {
           "-cut n1 n2 : keep only a part (n1: start time, n2: end time)\n",
           "-split2 n t1 t2 ... : split into pieces of the lengths t1, t2, ... (n: number of lengths)\n",
           "-split3 n t1 t2 ... : split at the times t1, t2, ... (n: number of times)\n",
           "-lpf n : FIR low-pass filter (n: cut-off in Hz)\n",
           "-hpf n : FIR high-pass filter (n: cut-off in Hz)\n",
           "-info file ... : show the format and the levels of each file\n",
           "-exec_nowin \"command\" : as -exec, on this terminal\n",
           "out.wav : output file (stdout or -: standard output, waveout: the sound device)\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\nin:\n" << r.out;
  }
  // Spellings that may appear nowhere in the help. The last entry is a space before a newline, so
  // one trailing blank on any line fails the test.
  for (const char* word : {"Low  Pass", "Pass Filter", "window", "(db)", "  :", " \n"}) {
    EXPECT_EQ(r.out.find(word), std::string::npos) << word << "\nin:\n" << r.out;
  }
}

TEST(EnglishTexts, ReportLinesUseTheUnitsAndSayWhichPathRuns) {
  TempDir dir;
  // Three seconds of tone, long enough for -split 1 to cut. The -info check below depends on the
  // amplitude: 8726 / 32768 = 0.2663, printed as 26.63 %, so the two must change together.
  dir.Write("in.wav", BuildWav({}, Pcm16(Sine16(440.0, 8726.0, 44100, 44100 * 3, 2))));
  RunResult filter = RunSondrix(dir, {"-lpf", "80", "-fin", "2", "in.wav", "out.wav"}, {.env = kEnglishEnv});
  ASSERT_EQ(filter.exit_status, 0) << filter.err;
  for (const char* line : {"stop-band attenuation -> -150 dB\n", "cut-off -> 80 Hz\n", "fade-in time -> 2.000000 s\n",
                           "processing: filter engine\n"}) {
    EXPECT_NE(filter.err.find(line), std::string::npos) << line << "\nin:\n" << filter.err;
  }
  RunResult info = RunSondrix(dir, {"-info", "in.wav"}, {.env = kEnglishEnv});
  EXPECT_NE(info.err.find("peak: 8726 (26.63 %, "), std::string::npos) << info.err;
  // A time split goes through the filter engine, and its pieces end at split points.
  RunResult split = RunSondrix(dir, {"-split", "1", "in.wav", "piece.wav"}, {.env = kEnglishEnv});
  ASSERT_EQ(split.exit_status, 0) << split.err;
  EXPECT_NE(split.err.find("processing: filter engine\n"), std::string::npos) << split.err;
  EXPECT_EQ(split.err.find("filtering"), std::string::npos) << split.err;
  EXPECT_EQ(split.err.find("split size"), std::string::npos) << split.err;
  // All three reports go through one list, so a wording fixed on one path cannot survive on
  // another. The search is case-sensitive: " hz" and " db" catch the lower-case units and let "Hz"
  // and "dB" pass.
  for (const RunResult* r : {&filter, &info, &split}) {
    for (const char* word : {" hz", " db", "time->", "  (", " , ", "window", "WAVE device", "MapView"}) {
      EXPECT_EQ(r->err.find(word), std::string::npos) << word << "\nin:\n" << r->err;
    }
  }
}

}  // namespace
}  // namespace sondrix::test
