// -rate end to end over rate pairs: the length and timing of what comes out,
// and its spectrum measured by FFT from the file written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

struct Pair { uint32_t in, out; };
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {96000, 44100},
                       {48000, 16000}, {8000, 44100},  {22050, 32000}};

std::string Name(const Pair& p) { return std::to_string(p.in) + "->" + std::to_string(p.out); }

// The left channel of out.wav (16-bit or 64-bit float, as full-scale
// fractions), checked to be at the pair's output rate.
std::vector<double> Left(const TempDir& dir, const Pair& p, const std::string& name = "out.wav") {
  const ParsedWav w = ParseWav(dir.Read(name));
  EXPECT_TRUE(w.ok) << w.error;
  EXPECT_EQ(w.rate, p.out);
  std::vector<double> left;
  if (w.bits == 64) {
    for (size_t i = 0; i + 16 <= w.data.size(); i += 16) {
      double v;
      std::memcpy(&v, w.data.data() + i, sizeof v);
      left.push_back(v);
    }
    return left;
  }
  const std::vector<int16_t> s = Samples16(w.data);
  for (size_t i = 0; i < s.size(); i += 2) left.push_back(s[i] / 32768.0);
  return left;
}

// A stereo tone of amplitude a (of full scale) in the input's format.
std::string Tone(double f, double a, uint32_t rate, size_t frames, bool float64) {
  if (!float64) return BuildWav({.rate = rate}, Pcm16(Sine16(f, a * 32768, rate, frames, 2)));
  std::string data(frames * 16, '\0');
  for (size_t i = 0; i < frames; ++i) {
    const double v = a * std::sin(2 * M_PI * f * static_cast<double>(i) / rate);
    std::memcpy(&data[16 * i], &v, 8);
    std::memcpy(&data[16 * i + 8], &v, 8);
  }
  return BuildWav({.format_tag = 3, .rate = rate, .bits = 64}, data);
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

double BesselI0(double x) {
  double term = 1.0, sum = 1.0;
  for (int k = 1; k < 200; ++k) {
    term *= x * x / (4.0 * k * k);
    sum += term;
  }
  return sum;
}

// Magnitudes of the FFT of x (its length a power of two) under a Kaiser
// window of beta 20 (side lobes near 190 dB down, a main lobe of about 13
// bins), scaled so a full-scale tone's peak bin is 1.
std::vector<double> Spectrum(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> a(n);
  double gain = 0.0;
  const double i0 = BesselI0(20.0);
  for (size_t i = 0; i < n; ++i) {
    const double r = 2.0 * i / (n - 1) - 1.0;
    const double w = BesselI0(20.0 * std::sqrt(std::max(0.0, 1.0 - r * r))) / i0;
    a[i] = x[i] * w;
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

// A pass-band tone keeps its level within 0.01 dB and its images are gone;
// a tone that would alias comes out as nothing. In 64-bit float everything
// but the tone is at least 140 dB down; in 16 bits what the quantisation
// leaves is the measure.
void CheckTones(bool float64) {
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(Name(p));
    const double low = std::min(p.in, p.out);
    std::vector<double> tones = {0.1 * low + 3.3, 0.45 * low - 1.1};
    if (p.in > p.out) tones.push_back(0.5 * low + 20.0);  // at the edge of the stop band
    if (p.in > p.out) tones.push_back(0.48 * p.in);
    for (double f : tones) {
      SCOPED_TRACE(f);
      TempDir dir;
      dir.Write("in.wav", Tone(f, 0.9, p.in, 2 * p.in, float64));
      const RunResult r = RunWith(dir, "-rate " + std::to_string(p.out) + (float64 ? " -bits 64f" : ""));
      ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
      const std::vector<double> y = Left(dir, p);
      // 32768 frames from the middle.
      size_t fft = 32768;
      while (fft > y.size() / 2) fft /= 2;
      const std::vector<double> middle(y.begin() + (y.size() - fft) / 2,
                                       y.begin() + (y.size() + fft) / 2);
      const std::vector<double> m = Spectrum(middle);
      const double tone_bin = f / p.out * fft;
      // The most of the bins around frequency g, and of all bins clear of the tone.
      auto around = [&](double g) {
        const double bin = g / p.out * fft;
        double most = 0.0;
        for (double k = std::max(2.0, bin - 8); k <= bin + 8 && k < m.size(); ++k) {
          most = std::max(most, m[static_cast<size_t>(k)]);
        }
        return most;
      };
      double rest = 0.0;
      for (size_t k = 2; k < m.size(); ++k) {
        if (f < 0.5 * low && std::fabs(k - tone_bin) < 24) continue;
        rest = std::max(rest, m[k]);
      }
      if (f < 0.5 * low) {
        const std::vector<double> x = Left(dir, {p.in, p.in}, "in.wav");
        EXPECT_NEAR(Db(Amplitude(middle, f, p.out) / Amplitude(x, f, p.in)), 0.0, 0.01);
        // Upwards, the images around the multiples of the input rate.
        for (double k = p.in; k - f < 0.5 * p.out; k += p.in) {
          EXPECT_LT(Db(around(k - f)), float64 ? -140.0 : -120.0) << "image at " << k - f;
          if (k + f < 0.5 * p.out) {
            EXPECT_LT(Db(around(k + f)), float64 ? -140.0 : -120.0) << "image at " << k + f;
          }
        }
        if (float64) {
          EXPECT_LT(Db(rest), -140.0) << "anything besides the tone";
        }
      } else {
        EXPECT_LT(Db(rest), float64 ? -140.0 : -120.0) << "alias of a stop-band tone";
        EXPECT_LT(Db(around(p.in - f)), float64 ? -140.0 : -130.0) << "where it would alias";
      }
    }
  }
}

TEST(RateConversion, PassBandAndAliasesByFftIn16Bits) { CheckTones(false); }
TEST(RateConversion, PassBandAndAliasesByFftInFloat) { CheckTones(true); }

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
