// Filters end to end: the stages in the block loop, their response files and
// their design failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/stage_reports.h"
#include "filters/equaliser.h"
#include "filters/fir.h"
#include "filters/iir.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/tone.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Tones plus noise with a few clicks, 16-bit.
std::vector<int16_t> Signal(size_t frames, int channels, unsigned seed) {
  // The generator is seeded by the caller, so a test gets the same samples each time it runs and a
  // failure can be repeated.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> noise(-3000.0, 3000.0);
  std::vector<int16_t> s(frames * channels);
  for (size_t t = 0; t < frames; ++t)
    for (int c = 0; c < channels; ++c) {
      // The channel number is added to the phase in radians, so the channels differ and a mix-up
      // between them would show. The parts add up to at most 9000 + 6000 + 3000 = 18000, well
      // inside 16 bits.
      double v = 9000 * std::sin(2 * M_PI * 440 * t / 44100.0 + c) + 6000 * std::sin(2 * M_PI * 12000 * t / 44100.0) +
                 noise(gen);
      // A click replaces the sample in all channels at frames 100, 8019, 15938 and so on, which
      // gives the median and adaptive filters something to act on.
      if (t % 7919 == 100) v = 30000;
      s[t * channels + c] = static_cast<int16_t>(v);
    }
  return s;
}

TEST(FilterStages, OutputDoesNotDependOnTheBlockSize) {
  TempDir dir;
  // At -buf 4 the last block holds 11 frames, fewer than the transform and
  // the adaptive filter write ahead of a block.
  const std::vector<int16_t> in = Signal(292 * 1024 + 11, 2, 1);
  dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(in)));
  const char* jobs[] = {
      "-lpf 8000",
      "-bsf 1000 5000 -firln 255 -db 80",
      "-eq 10 12 -12 6 0 -6 3 -3 9 -9 0",
      "-eq 5 3 -3 12 -12 0 -eqlog -eqln 255 -hpf 200",
      "-iir_lpf 8000",
      "-demp -med -medln 9 -dyn 0.3 0.5 0.9",
      "-iir_bpf 300 3000 -phinv",
      "-mdct 0.2 5 -mdctln 256 -lpf 8000",
      "-adp -adpln 31 -adplate 100 -eq 5 3 -3 6 -6 0 -lpf 8000",
  };
  // The 299019 frames fall differently at each size: 292 blocks of 1024 and 11 frames over at -buf
  // 4, 18 blocks of 16384 and 4107 over at -buf 64, one block of 262144 and 36875 over at -buf
  // 1024. State carried wrongly from block to block would therefore change the bytes.
  for (const char* job : jobs) {
    std::string first;
    for (const char* buf : {"4", "64", "1024"}) {
      const RunResult r = RunWith(dir, std::string(job) + " -buf " + buf);
      ASSERT_EQ(r.exit_status, 0) << job << " -buf " << buf << "\n" << FromCp932(r.err);
      const ParsedWav out = ParseWav(dir.Read("out.wav"));
      ASSERT_TRUE(out.ok) << out.error;
      ASSERT_EQ(out.data.size(), in.size() * 2) << job;
      // The run at -buf 4 becomes the reference for the other two. It must also differ from the
      // input, or a filter that was never applied would pass the comparison at every size.
      if (first.empty()) {
        first = out.data;
        EXPECT_NE(Samples16(out.data), in) << job << " changed nothing";
      } else {
        // Compared as a plain bool, so a mismatch does not print two strings of about 1.2 MB each.
        EXPECT_TRUE(out.data == first) << job << " differs at -buf " << buf;
      }
    }
  }
}

TEST(FilterStages, FirAndIirSamplesAreTheirFormulas) {
  TempDir dir;
  const std::vector<int16_t> in = Signal(20000, 1, 2);
  dir.Write("in.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(in)));

  ASSERT_EQ(RunWith(dir, "-lpf 5000 -firln 31").exit_status, 0);
  std::vector<Complex> c(31 + 64);
  DesignError error = DesignError::kNone;
  // The design is called with what the command line implies: 31 taps, the file's rate, the 150 dB
  // attenuation used when -db is not given, no lower edge and a cut-off of 5000 Hz.
  ASSERT_EQ(DesignFir(kFirLowPass, c.data(), 31, 44100, 150, 0, 5000, error), 1);
  std::vector<int16_t> y = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(y.size(), in.size());
  for (size_t t = 0; t < in.size(); ++t) {
    double v = 0;
    // Tap k weighs the input k samples ahead, and input past the end counts as zero. At the last
    // sample only c[0] is left in the sum.
    for (size_t k = 0; k < 31 && t + k < in.size(); ++k) v += c[k].re * in[t + k];
    // The margin of one step is for truncation: a sum of 99.9999999 in one place and 100.0000001
    // in the other gives 99 and 100, though the two agree.
    ASSERT_NEAR(y[t], std::trunc(v), 1.0) << t;  // the output leads by 15 samples
  }

  const RunResult r = RunWith(dir, "-iir_hpf 1000");
  ASSERT_EQ(r.exit_status, 0);
  double a[3], b[3];
  DesignIir(a, b, 0, 1000, 44100, kIirHighPass);
  char line[160];
  std::snprintf(line, sizeof line, "IIR フィルタ係数\na[1] = %f a[2] = %f \nb[0] = %f b[1] = %f b[2] = %f \n", a[1], a[2],
                b[0], b[1], b[2]);
  EXPECT_NE(r.err.find(Cp932(line)), std::string::npos) << FromCp932(r.err);
  y = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(y.size(), in.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t t = 0; t < in.size(); ++t) {
    // The feedback terms are added, so a[1] and a[2] carry the opposite sign to the usual textbook
    // denominator. y1 and y2 keep the untruncated result; feeding back the 16-bit output would
    // drift from the filter.
    const double v = b[0] * in[t] + b[1] * x1 + b[2] * x2 + a[1] * y1 + a[2] * y2;
    // The older values must be moved first: setting x1 before x2 would put the new sample in both.
    x2 = x1, x1 = in[t], y2 = y1, y1 = v;
    ASSERT_NEAR(y[t], std::trunc(v), 1.0) << t;
  }
}

TEST(FilterStages, MedianCompressorAndEmptyEqualiser) {
  TempDir dir;
  // Clicks between zeros never pass a median of 5 (nor of 3).
  std::vector<int16_t> clicks(5000, 0);
  // The clicks are 97 samples apart, so a window of 5 holds one at most and its middle value stays
  // 0.
  for (size_t t = 50; t < clicks.size(); t += 97) clicks[t] = 20000;
  dir.Write("clicks.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(clicks)));
  ASSERT_EQ(RunWith(dir, "-med", "clicks.wav").exit_status, 0);
  EXPECT_EQ(Samples16(ParseWav(dir.Read("out.wav")).data), std::vector<int16_t>(5000, 0));

  // -dyn 0.5 0.5 1 leaves everything below half scale as it was.
  const std::vector<int16_t> quiet = Signal(10000, 2, 3);
  std::vector<int16_t> halved(quiet.size());
  // Halving brings even the clicks of 30000 down to 15000, below the knee at half scale (about
  // 16383), so no sample reaches the bent part of the curve.
  for (size_t i = 0; i < quiet.size(); ++i) halved[i] = static_cast<int16_t>(quiet[i] / 2);
  dir.Write("quiet.wav", BuildWav(WavSpec{}, Pcm16(halved)));
  ASSERT_EQ(RunWith(dir, "-dyn 0.5 0.5 1", "quiet.wav").exit_status, 0);
  EXPECT_EQ(Samples16(ParseWav(dir.Read("out.wav")).data), halved);

  // Full scale meets the top of the curve: 32767 becomes Mx = 0.75 * 32766.
  std::vector<int16_t> square(2000);
  // The first 50 samples are negative and the next 50 positive, so out[0] and out[50] below test
  // one polarity each.
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 ? 32767 : -32767;
  dir.Write("square.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(square)));
  ASSERT_EQ(RunWith(dir, "-dyn 0.5 0.25 0.75", "square.wav").exit_status, 0);
  const std::vector<int16_t> out = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(out.size(), square.size());
  // The value also pins the scale: 0.75 * 32767 would truncate to 24575 instead.
  EXPECT_EQ(out[0], -24574);  // trunc(0.75 * 32766) = 24574.5 -> 24574
  EXPECT_EQ(out[50], 24574);

  // -eq 0 lays no band: no stage at all, so the run is the plain copy it
  // would be without it (a normalisation there reaches 32767, where the
  // filter engine's in-place pass stops at 32766).
  RunResult r = RunWith(dir, "-eq 0", "quiet.wav");
  ASSERT_EQ(r.exit_status, 0);
  EXPECT_TRUE(Contains(r, "フィルタ処理: 無\n")) << FromCp932(r.err);
  EXPECT_EQ(ParseWav(dir.Read("out.wav")).data, Pcm16(halved));
  ASSERT_EQ(RunWith(dir, "-eq 0 -normal 1.0", "quiet.wav", "eq0.wav").exit_status, 0);
  ASSERT_EQ(RunWith(dir, "-normal 1.0", "quiet.wav", "plain.wav").exit_status, 0);
  const std::string plain = dir.Read("plain.wav");
  EXPECT_EQ(dir.Read("eq0.wav"), plain);
  int peak = 0;
  for (int16_t v : Samples16(ParseWav(plain).data)) peak = std::max(peak, std::abs(static_cast<int>(v)));
  // Equal files alone would not prove the plain copy, since both runs could have taken the filter
  // engine. The peak of 32767 settles which path they took.
  EXPECT_EQ(peak, 32767);
}

// An impulse through the program: its measured response matches the design.
TEST(FilterStages, ImpulseResponseThroughTheLoopMatchesTheDesign) {
  TempDir dir;
  // The impulse sits far enough from both ends for the reads below, which go back up to 254
  // samples for the FIR sets and forward up to 1999 for the IIR.
  const size_t frames = 40000, at = 20000;
  const double amplitude = 16000.0;  // room for the +12 dB band
  std::vector<int16_t> impulse(frames, 0);
  impulse[at] = static_cast<int16_t>(amplitude);
  dir.Write("impulse.wav", BuildWav(WavSpec{.channels = 1}, Pcm16(impulse)));
  DesignError error = DesignError::kNone;

  std::vector<Complex> fir(127 + 64), eq(255 + 64);
  ASSERT_EQ(DesignFir(kFirBandPass, fir.data(), 127, 44100, 100, 2000, 6000, error), 1);
  // These levels, the tap counts and the band edges repeat the option strings in the cases below;
  // a change to one side needs the same change to the other.
  const double levels[6] = {12, -12, 6, -6, 3, 0};
  ASSERT_EQ(DesignEqualiser(eq.data(), 255, 6, levels, true, error), 1);
  double a[3], b[3];
  DesignIir(a, b, 0, 3000, 44100, kIirLowPass);
  auto iirGain = [&](double f) {
    // z stands for a delay of one sample at frequency f. The denominator subtracts a[1] and a[2]
    // because the filter adds its feedback.
    const std::complex<double> z = std::polar(1.0, -2 * M_PI * f / 44100);
    return std::abs((b[0] + b[1] * z + b[2] * z * z) / (1.0 - a[1] * z - a[2] * z * z));
  };

  struct Case { const char* options; const std::vector<Complex>* design; size_t taps; };
  const Case cases[] = {{"-bpf 2000 6000 -firln 127 -db 100", &fir, 127},
                        {"-eq 6 12 -12 6 -6 3 0 -eqlog -eqln 255", &eq, 255},
                        {"-iir_lpf 3000", nullptr, 2000}};
  for (const Case& c : cases) {
    const RunResult r = RunWith(dir, c.options, "impulse.wav");
    ASSERT_EQ(r.exit_status, 0) << c.options << FromCp932(r.err);
    const std::vector<int16_t> y = Samples16(ParseWav(dir.Read("out.wav")).data);
    ASSERT_EQ(y.size(), frames);
    // FIR sets lead: sample at - k holds c[k]; the IIR follows the impulse.
    std::vector<Complex> measured(c.taps);
    // The FIR response is read backwards from the impulse to recover the taps in design order. The
    // IIR response has no end, so its first 2000 samples stand for it.
    for (size_t k = 0; k < c.taps; ++k)
      measured[k] = Complex{(c.design ? y[at - k] : y[at + k]) / amplitude, 0.0};
    for (double f : {0.0, 500.0, 2000.0, 3000.0, 4000.0, 6000.0, 9000.0, 15000.0}) {
      const double expected = c.design ? ResponseMagnitude(c.design->data(), uint32_t(c.taps), f, 44100) : iirGain(f);
      // Truncating an output sample loses up to 1/16000 of the impulse, about 0.00006, and these
      // losses add up over the taps, so an exact match cannot be asked for.
      EXPECT_NEAR(ResponseMagnitude(measured.data(), uint32_t(c.taps), f, 44100), expected, 3e-3)
          << c.options << " at " << f;
    }
  }
}

// What -iirout writes is what the filter does: tones from 50 Hz to 20 kHz
// sent through each IIR kind come out at the level the characteristic file
// gives for them, within 0.05 dB.
TEST(FilterStages, IirCharacteristicIsTheMeasuredResponse) {
  TempDir dir;
  const double rate = 44100;
  const std::vector<double> tones = {50, 100, 200, 400, 1000, 3000, 8000, 15000, 20000};
  std::vector<int16_t> samples(static_cast<size_t>(rate) * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    double v = 0;
    // Nine tones of 2500 reach 22500 at most, so the input cannot clip. Each tone is a whole
    // number of hertz and makes whole cycles in the one second measured.
    for (double f : tones) v += 2500.0 * std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
    samples[i] = static_cast<int16_t>(std::lround(v));
  }
  dir.Write("in.wav", BuildWav({.channels = 1}, Pcm16(samples)));
  for (const char* filter : {"-iir_lpf 1000", "-iir_hpf 80", "-iir_bpf 300 3000", "-demp"}) {
    SCOPED_TRACE(filter);
    // A run with -iirout writes the characteristic and no audio, so the same filter is run again
    // without it to get the samples.
    ASSERT_EQ(RunWith(dir, std::string("-silent ") + filter + " -iirout").exit_status, 0);
    std::map<int, double> written;
    std::istringstream lines(dir.Read("iirchara.txt"));
    int f;
    double db;
    while (lines >> f >> db) written[f] = db;
    ASSERT_EQ(RunWith(dir, std::string("-silent ") + filter).exit_status, 0);
    const std::vector<int16_t> out = Samples16(ParseWav(dir.Read("out.wav")).data);
    ASSERT_EQ(out.size(), samples.size());
    for (double tone : tones) {
      SCOPED_TRACE(tone);
      ASSERT_TRUE(written.count(static_cast<int>(tone)));
      const double want = written[static_cast<int>(tone)];
      // At -30 dB a tone of 2500 is down to about 79, where 0.05 dB is less than half a 16-bit
      // step.
      if (want < -30) continue;  // too far down for 16-bit samples to show 0.05 dB
      // The second second: the filter has settled.
      const double in = ToneAmplitude(samples, 1, 0, tone, rate, 44100, 44100);
      const double got = ToneAmplitude(out, 1, 0, tone, rate, 44100, 44100);
      EXPECT_NEAR(20 * std::log10(got / in), want, 0.05);
    }
  }
}

TEST(FilterStages, CharacteristicFilesEndTheRunWithoutAudio) {
  struct Case { const char* options; std::vector<const char*> files; const char* last; size_t lines; };
  const Case cases[] = {
      {"-lpf 8000 -firout", {"firimpulse.txt", "firchara.txt"}, "FIR フィルタ特性を出力しました\n", 441},
      {"-iir_bpf 1000 2000 -iirout", {"iirimpulse.txt", "iirchara.txt"}, "iirchara.txt にフィルタ特性を出力しました\n", 441},
      {"-eq 3 1 2 3 -eqout", {"eqimpulse.txt", "eqchara.txt"}, "イコライザ特性を出力しました\n", 441},
      {"-eq 0 -eqout", {"eqimpulse.txt", "eqchara.txt"}, "イコライザ特性を出力しました\n", 441},
      {"-dyn 0.5 0.5 1 -dynout", {"dynchara.txt"}, "dynchara.txt にダイナミックス特性を出力しました\n", 101},
      {"-lpf 8000 -eq 3 1 2 3 -dyn 0.5 0.5 1 -firout -eqout -dynout", {"firimpulse.txt", "firchara.txt"},
       "FIR フィルタ特性を出力しました\n", 441},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so a file left by an earlier case cannot satisfy or break
    // the checks on which files exist.
    TempDir dir;
    dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(Signal(1000, 2, 4))));
    const RunResult r = RunWith(dir, c.options);
    EXPECT_EQ(r.exit_status, 0) << c.options << "\n" << FromCp932(r.err);
    EXPECT_FALSE(dir.Exists("out.wav")) << c.options;
    EXPECT_NE(r.err.find(Cp932(c.last)), std::string::npos) << c.options << "\n" << FromCp932(r.err);
    for (const char* f : c.files) EXPECT_TRUE(dir.Exists(f)) << c.options << " " << f;
    std::istringstream last(dir.Read(c.files.back()));
    size_t lines = 0;
    for (std::string line; std::getline(last, line);) ++lines;
    EXPECT_EQ(lines, c.lines) << c.options;
    // With several characteristics asked for, the FIR one is written and the run ends there, so
    // the equaliser and dynamics files must be absent.
    if (std::string(c.options).find("-firout") != std::string::npos) {
      EXPECT_FALSE(dir.Exists("eqchara.txt"));
      EXPECT_FALSE(dir.Exists("dynchara.txt"));
    }
  }
}

TEST(FilterStages, DesignFailuresEndTheRun) {
  struct Case { const char* options; const char* message; };
  // The limits themselves are refused: equal band edges fail like crossed ones, and 22050 Hz is
  // exactly half of the 44100 Hz rate. A length of 64 fails for being even.
  const Case cases[] = {
      {"-lpf 8000 -firln 64", "フィルタ長は奇数にして下さい\n\n"},
      {"-bpf 3000 1000", "低域遮断周波数は高域遮断周波数より低くして下さい\n\n"},
      {"-bpf 1000 1000", "低域遮断周波数は高域遮断周波数より低くして下さい\n\n"},
      {"-hpf 22050", "遮断周波数はサンプリングレートの半分より低くして下さい\n\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.Write("in.wav", BuildWav(WavSpec{}, Pcm16(Signal(1000, 2, 5))));
    const RunResult r = RunWith(dir, c.options);
    EXPECT_EQ(r.exit_status, 1) << c.options;
    EXPECT_NE(r.err.find(Cp932(c.message)), std::string::npos) << c.options << "\n" << FromCp932(r.err);
  }
}

}  // namespace
}  // namespace sondrix::test
