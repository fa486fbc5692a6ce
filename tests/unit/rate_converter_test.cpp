#include "filters/rate_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "filters/simd_clones.h"

namespace sondrix {
namespace {

// A whole stream through the converter as a stage runs it: fed in blocks,
// every allowed output drawn after each, the rest after the end.
std::vector<double> Convert(const std::vector<double>& x, uint32_t in, uint32_t out,
                            uint32_t block, bool wide = true) {
  RateConverter rc(in, out, block, 1);
  rc.UseWide(wide);
  const RatePlan& plan = rc.Plan();
  std::vector<double> y(ConvertedLength(x.size(), in, out));
  uint64_t fed = 0, drawn = 0;
  auto draw = [&](uint64_t upto) {
    upto = std::min<uint64_t>(upto, y.size());
    if (upto <= drawn) return;
    rc.Compute(0, drawn, static_cast<uint32_t>(upto - drawn), y.data() + drawn);
    drawn = upto;
    rc.Drawn(0, drawn);
  };
  while (fed < x.size()) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, x.size() - fed));
    rc.Feed(0, x.data() + fed, n);
    fed += n;
    draw(plan.Available(fed));
  }
  while (drawn < y.size()) {
    const uint64_t need = plan.InputFor(y.size()) - fed;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(block, need));
    rc.Feed(0, nullptr, n);
    fed += n;
    draw(plan.Available(fed));
  }
  return y;
}

struct Pair { uint32_t in, out; };
const Pair kPairs[] = {{44100, 48000}, {48000, 44100}, {96000, 48000}, {96000, 44100},
                       {48000, 16000}, {8000, 44100},  {22050, 32000}};

TEST(RateConverter, LengthIsTheRoundedRatio) {
  for (const Pair& p : kPairs) {
    for (uint64_t n : {0ull, 1ull, 2ull, 7ull, 441ull, 1000ull, 48001ull}) {
      const std::vector<double> x(n, 0.25);
      const std::vector<double> y = Convert(x, p.in, p.out, 997);
      EXPECT_EQ(y.size(), (2 * n * p.out + p.in) / (2 * p.in)) << p.in << "->" << p.out;
    }
  }
}

TEST(RateConverter, ImpulseLandsAtItsTimeAndTheEndsKeepIt) {
  for (const Pair& p : kPairs) {
    const uint32_t n = 3 * p.in / 10;
    // (A click on the last frame may lie past the last output's time.)
    for (uint32_t at : {0u, 3u, 40u, n / 2, n - 41, n - 2}) {
      std::vector<double> x(n, 0.0);
      x[at] = 1.0;
      const std::vector<double> y = Convert(x, p.in, p.out, 4096);
      const size_t peak = std::max_element(y.begin(), y.end()) - y.begin();
      const double time = static_cast<double>(at) * p.out / p.in;
      EXPECT_LE(std::fabs(static_cast<double>(peak) - time), 0.5)
          << p.in << "->" << p.out << " click at " << at;
      // Nothing lost at the ends: the click keeps the energy it has in the
      // middle of the stream (out / in of it, less the band cut off); only
      // at the very ends half of its ringing lies outside.
      if (at == 0 || at == n - 2) continue;
      double energy = 0.0;
      for (double v : y) energy += v * v;
      const double expected = 0.95 * std::min(p.in, p.out) / p.in * p.out / p.in;
      EXPECT_NEAR(energy, expected, 0.05 * expected) << p.in << "->" << p.out << " at " << at;
    }
  }
}

// The AVX-512 kernels add in the order the others do: every output the
// same bits, over whole groups of a row's outputs and over the rest.
TEST(RateConverter, WideKernelsGiveTheSameBits) {
  if (!ProcessorHasAvx512()) GTEST_SKIP() << "no AVX-512 here";
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::vector<double> x(20000);
  for (double& v : x) v = noise(random);
  for (const Pair& p : kPairs) {
    for (uint32_t block : {997u, 4096u}) {
      const std::vector<double> wide = Convert(x, p.in, p.out, block, true);
      const std::vector<double> narrow = Convert(x, p.in, p.out, block, false);
      ASSERT_EQ(wide.size(), narrow.size());
      size_t differ = 0;
      for (size_t j = 0; j < wide.size(); ++j) differ += wide[j] != narrow[j];
      EXPECT_EQ(differ, 0u) << p.in << "->" << p.out << " in blocks of " << block;
    }
  }
}

// A tone in, its fit at the output: level in dB against the input's, and
// everything else in dB against the input's level.
struct ToneResult { double gain_db, rest_db; };

ToneResult MeasureTone(const Pair& p, double f) {
  const uint32_t n = p.in;  // one second
  std::vector<double> x(n);
  for (uint32_t i = 0; i < n; ++i) x[i] = std::sin(2.0 * M_PI * f * i / p.in);
  const std::vector<double> y = Convert(x, p.in, p.out, 8192);
  // The middle, clear of the start and end of the tone.
  const size_t skip = y.size() / 8;
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t j = skip; j + skip < y.size(); ++j) {
    const double w = 2.0 * M_PI * f * static_cast<double>(j) / p.out;
    const double s = std::sin(w), c = std::cos(w);
    ss += s * s; sc += s * c; cc += c * c; ys += y[j] * s; yc += y[j] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double rest = 0.0;
  size_t count = 0;
  for (size_t j = skip; j + skip < y.size(); ++j) {
    const double w = 2.0 * M_PI * f * static_cast<double>(j) / p.out;
    const double e = y[j] - a * std::sin(w) - b * std::cos(w);
    rest += e * e;
    ++count;
  }
  return {20.0 * std::log10(std::hypot(a, b)),
          10.0 * std::log10(rest / count / 0.5)};  // against the tone's power
}

TEST(RateConverter, PassBandIsFlatAndCleanStopBandIsGone) {
  for (const Pair& p : kPairs) {
    const double low = std::min(p.in, p.out);
    double worst_ripple = 0.0, worst_rest = -400.0, worst_stop = -400.0;
    for (double share : {0.001, 0.05, 0.1, 0.2, 0.3, 0.4, 0.43, 0.45}) {
      const ToneResult r = MeasureTone(p, share * low + 0.37);
      worst_ripple = std::max(worst_ripple, std::fabs(r.gain_db));
      worst_rest = std::max(worst_rest, r.rest_db);
    }
    if (p.in > p.out) {
      for (double f = 0.5 * low + 1.0; f < 0.5 * p.in; f += 0.033 * p.in) {
        const ToneResult r = MeasureTone(p, f);
        // The tone has no place at the output: all of it is alias.
        worst_stop = std::max(worst_stop, 10.0 * std::log10(std::pow(10.0, r.gain_db / 10.0) +
                                                            std::pow(10.0, r.rest_db / 10.0)));
      }
    }
    EXPECT_LE(worst_ripple, 0.01) << p.in << "->" << p.out;
    EXPECT_LE(worst_rest, -140.0) << p.in << "->" << p.out;
    EXPECT_LE(worst_stop, -140.0) << p.in << "->" << p.out;
    std::printf("%6u -> %6u: ripple %.5f dB, images/aliases of pass-band tones %.1f dB, "
                "stop band %.1f dB\n", p.in, p.out, worst_ripple, worst_rest, worst_stop);
  }
}

}  // namespace
}  // namespace sondrix
