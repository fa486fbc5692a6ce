// -rate end to end over rate pairs: the length and timing of what comes out,
// and its spectrum measured by FFT from the file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

struct Pair { uint32_t in, out; };
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {48000, 16000}, {8000, 44100},
                       {22050, 32000}};

std::string Name(const Pair& p) { return std::to_string(p.in) + "->" + std::to_string(p.out); }

// The left channel of out.wav, checked to be at the pair's output rate.
std::vector<double> Left(const TempDir& dir, const Pair& p, const std::string& name = "out.wav") {
  const ParsedWav w = ParseWav(dir.Read(name));
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.rate, p.out);
  const std::vector<int16_t> s = Samples16(w.data);
  std::vector<double> left;
  for (size_t i = 0; i < s.size(); i += 2) left.push_back(s[i]);
  return left;
}

TEST(RateConversion, LengthAndClicksOverRatePairs) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(Name(p));
    TempDir dir;
    const size_t n = p.in + p.in / 3 + 7;
    std::vector<int16_t> x(2 * n, 0);
    const size_t clicks[] = {40, n / 2, n - 40};
    for (size_t at : clicks) x[2 * at] = x[2 * at + 1] = 16000;
    dir.Write("in.wav", BuildWav({.rate = p.in}, Pcm16(x)));
    const RunResult r = RunWith(dir, "-rate " + std::to_string(p.out));
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, "リサンプリング " + std::to_string(p.in) + " -> " + std::to_string(p.out) + "\n"));
    const std::vector<double> y = Left(dir, p);
    // Small blocks (upwards each gives more frames than a block holds) give
    // the same stream.
    const std::string whole = dir.Read("out.wav");
    ASSERT_EQ(RunWith(dir, "-buf 4 -rate " + std::to_string(p.out)).exit_status, 0);
    EXPECT_TRUE(dir.Read("out.wav") == whole) << "-buf 4";
    // round(n * out / in) frames.
    EXPECT_EQ(y.size(), (2 * n * p.out + p.in) / (2 * p.in));
    // Each click at its time, the one near each end with the energy of the
    // middle one (its peak depends on where it falls between two outputs).
    double energy[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
      const double time = static_cast<double>(clicks[c]) * p.out / p.in;
      const size_t from = time > 36 ? static_cast<size_t>(time) - 36 : 0;
      const size_t to = std::min(y.size(), static_cast<size_t>(time) + 36);
      const auto peak = std::max_element(y.begin() + from, y.begin() + to);
      EXPECT_LE(std::fabs(static_cast<double>(peak - y.begin()) - time), 0.5) << "click " << c;
      for (size_t j = from; j < to; ++j) energy[c] += y[j] * y[j];
    }
    EXPECT_NEAR(energy[0], energy[1], 0.05 * energy[1]);
    EXPECT_NEAR(energy[2], energy[1], 0.05 * energy[1]);
  }
}

// Magnitudes of the FFT of x (its length a power of two) under a 4-term
// Blackman-Harris window, scaled so a full-scale tone's peak bin is 1.
std::vector<double> Spectrum(std::vector<double> x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  double gain = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
    a[i] = x[i] / 32768.0 * w;
    gain += w;
  }
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> step = std::polar(1.0, -2 * M_PI / len);
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> m(n / 2);
  for (size_t k = 0; k < n / 2; ++k) m[k] = 2.0 * std::abs(a[k]) / gain;
  return m;
}

double Db(double v) { return 20.0 * std::log10(std::max(v, 1e-20)); }

// The amplitude of the tone at f in y (rate fs), fitted by least squares.
double Amplitude(const std::vector<double>& y, double f, double fs) {
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t j = y.size() / 8; j < y.size() - y.size() / 8; ++j) {
    const double s = std::sin(2 * M_PI * f * j / fs), c = std::cos(2 * M_PI * f * j / fs);
    ss += s * s; sc += s * c; cc += c * c; ys += y[j] * s; yc += y[j] * c;
  }
  const double det = ss * cc - sc * sc;
  return std::hypot((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

// A pass-band tone keeps its level within 0.01 dB, and nothing else is above
// what 16 bits hold; a tone that would alias is gone.
TEST(RateConversion, PassBandAndAliasesByFft) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(Name(p));
    const double low = std::min(p.in, p.out);
    std::vector<double> tones = {0.1 * low + 3.3, 0.45 * low - 1.1};
    if (p.in > p.out) tones.push_back(0.5 * low + 20.0);  // at the edge of the stop band
    if (p.in > p.out) tones.push_back(0.48 * p.in);
    for (double f : tones) {
      SCOPED_TRACE(f);
      TempDir dir;
      const size_t n = 2 * p.in;
      const std::vector<int16_t> x = Sine16(f, 29000, p.in, n, 2);
      dir.Write("in.wav", BuildWav({.rate = p.in}, Pcm16(x)));
      const RunResult r = RunWith(dir, "-rate " + std::to_string(p.out));
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      const std::vector<double> y = Left(dir, p);
      // 32768 frames from the middle.
      size_t fft = 32768;
      while (fft > y.size() / 2) fft /= 2;
      const std::vector<double> middle(y.begin() + (y.size() - fft) / 2,
                                       y.begin() + (y.size() + fft) / 2);
      const std::vector<double> m = Spectrum(middle);
      // The bins around frequency g.
      auto around = [&](double g) {
        const double bin = g / p.out * fft;
        double most = 0.0;
        for (double k = std::max(2.0, bin - 4); k <= bin + 4 && k < m.size(); ++k) {
          most = std::max(most, m[static_cast<size_t>(k)]);
        }
        return most;
      };
      if (f < 0.5 * low) {
        std::vector<double> in_left;
        for (size_t i = 0; i < x.size(); i += 2) in_left.push_back(x[i]);
        EXPECT_NEAR(Db(Amplitude(middle, f, p.out) / Amplitude(in_left, f, p.in)), 0.0, 0.01);
        // Upwards, the images of the tone around the multiples of the input
        // rate are gone (below the 16-bit quantisation of the tone).
        for (double k = p.in; k - f < 0.5 * p.out; k += p.in) {
          EXPECT_LT(Db(around(k - f)), -120.0) << "image at " << k - f;
          if (k + f < 0.5 * p.out) {
            EXPECT_LT(Db(around(k + f)), -120.0) << "image at " << k + f;
          }
        }
      } else {
        // Nothing at all comes out of a tone that would alias.
        double worst = 0.0;
        for (size_t k = 2; k < m.size(); ++k) worst = std::max(worst, m[k]);
        EXPECT_LT(Db(worst), -120.0) << "alias of a stop-band tone";
        EXPECT_LT(Db(around(p.in - f)), -130.0) << "where it would alias";
      }
    }
  }
}

TEST(RateConversion, RefusedWithRsmpAndNothingAtTheInputsRate) {
  TempDir dir;
  const std::vector<int16_t> x = Sine16(1000, 9000, 44100, 4410, 2);
  dir.Write("in.wav", BuildWav({}, Pcm16(x)));
  RunResult r = RunWith(dir, "-rsmp -rate 32000");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(Contains(r, "-rate と -rsmp は同時に指定できません\n")) << FromCp932(r.err);
  r = RunWith(dir, "-rate 44100");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "リサンプリング"));
  EXPECT_EQ(dir.Read("out.wav"), dir.Read("in.wav"));
}

// Standard input to standard output, the levels and fades after the
// conversion: the same stream, at the new rate.
TEST(RateConversion, StreamsNormaliseAndFades) {
  TempDir dir;
  const std::vector<int16_t> x = Sine16(440, 9000, 22050, 22050 * 3 / 2, 2);
  dir.Write("in.wav", BuildWav({.rate = 22050}, Pcm16(x)));
  RunResult r = RunWith(dir, "-rate 32000");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const ParsedWav file = ParseWav(dir.Read("out.wav"));
  ASSERT_TRUE(file.ok);
  EXPECT_EQ(file.data.size(), 4u * 48000);
  r = RunSondrix(dir, {"-rate", "32000", "-buf", "4", "stdin", "stdout"},
                 {.stdin_data = dir.Read("in.wav")});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const ParsedWav stream = ParseWav(r.out);
  ASSERT_TRUE(stream.ok) << stream.error;
  EXPECT_TRUE(stream.data == file.data);

  r = RunWith(dir, "-rate 32000 -normal_db -1 -fin 0.5 -fout 0.5");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::vector<int16_t> y = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(y.size(), 2u * 48000);
  const int16_t peak = *std::max_element(y.begin(), y.end());
  EXPECT_NEAR(peak, 32767 * std::pow(10.0, -1.0 / 20), 15.0);  // within 0.005 dB
  EXPECT_EQ(y[0], 0);                      // faded in from silence
  EXPECT_LT(std::abs(y[2 * 47999]), 100);  // and out to it
}

}  // namespace
}  // namespace sondrix::test
