// Quality of the 48000 -> 44100 Hz resamplers (-rsmp's and -rate's) on a
// stepped sine sweep, next to sox's `rate` (its default -h quality and -v)
// on the same tones in 64-bit floats, so that no side is limited by 16-bit
// quantisation.
//
// For every tone the output is fitted, by least squares, with a sine and a
// cosine at the tone's frequency (at 44100 Hz) over the steady part:
//  - pass band (tones up to 20 kHz): the fitted gain (its spread over the band
//    is the pass-band ripple) and what is left beside the tone (images of the
//    interpolation folded back by the decimation: the alias rejection);
//  - stop band (tones from 22150 Hz up, above the transition of the 21.2 kHz
//    prototype): the whole output relative to the input, since any of it is
//    an alias.
// Built and run by bench/resampler_quality.sh.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "filters/rate_converter.h"
#include "filters/resampler.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr size_t kInFrames = 48000;  // one second of each tone
constexpr double kAmplitude = 10000.0;

std::vector<double> Tone(double f) {
  std::vector<double> x(kInFrames);
  for (size_t i = 0; i < x.size(); ++i) x[i] = kAmplitude * std::sin(2 * kPi * f * i / 48000.0);
  return x;
}

// Through our resampler in blocks of 16384 frames, as the engine calls it.
std::vector<double> Ours(sondrix::ResamplerState& st, const std::vector<double>& x) {
  const uint32_t d = 16384;
  sondrix::ResamplerReset(st);
  std::vector<double> ring(2 * d, 0.0), y;
  int slot = 0;
  for (size_t start = 0; start < x.size(); start += d, slot ^= 1) {
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(d, x.size() - start));
    for (uint32_t i = 0; i < count; ++i) ring[slot * d + i] = x[start + i];
    uint32_t produced = 0;
    sondrix::ResampleBlock(st, sondrix::BlockView{ring.data(), static_cast<uint32_t>(slot), count, d},
                           &produced, 0);
    y.insert(y.end(), ring.begin() + slot * d, ring.begin() + slot * d + produced);
  }
  return y;
}

// Through -rate's converter in blocks of 16384 frames, every output drawn as
// soon as the frames fed allow it, the end flushed with silence.
std::vector<double> OursRate(const std::vector<double>& x) {
  const uint32_t d = 16384;
  sondrix::RateConverter rc(48000, 44100, d, 1);
  const sondrix::RatePlan& plan = rc.Plan();
  std::vector<double> y(sondrix::ConvertedLength(x.size(), 48000, 44100));
  uint64_t fed = 0, drawn = 0;
  while (drawn < y.size()) {
    const uint64_t left = fed < x.size() ? x.size() - fed : plan.InputFor(y.size()) - fed;
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(d, left));
    rc.Feed(0, fed < x.size() ? x.data() + fed : nullptr, count);
    fed += count;
    const uint64_t upto = std::min<uint64_t>(plan.Available(fed), y.size());
    if (upto > drawn) rc.Compute(0, drawn, static_cast<uint32_t>(upto - drawn), y.data() + drawn);
    drawn = std::max(drawn, upto);
    rc.Drawn(0, drawn);
  }
  return y;
}

std::vector<double> Sox(const std::vector<double>& x, const std::string& dir, bool very_high) {
  const std::string in = dir + "/tone.f64", out = dir + "/out.f64";
  // Floats for sox are full scale at 1.
  const double scale = 0.5 / kAmplitude;
  FILE* f = std::fopen(in.c_str(), "wb");
  for (double v : x) {
    const double s = v * scale;
    std::fwrite(&s, sizeof s, 1, f);
  }
  std::fclose(f);
  const std::string cmd = "sox -q -t f64 -r 48000 -c 1 " + in + " -t f64 -r 44100 -c 1 " + out +
                          (very_high ? " rate -v" : " rate");
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "sox failed\n");
    std::exit(1);
  }
  std::vector<double> y;
  f = std::fopen(out.c_str(), "rb");
  double v;
  while (std::fread(&v, sizeof v, 1, f) == 1) y.push_back(v / scale);
  std::fclose(f);
  return y;
}

struct Fit {
  double gain;      // fitted amplitude / input amplitude
  double residual;  // rms of what is not the tone / input rms
};

// Least squares a sin + b cos at f over the output without its first and last
// 2000 samples (the filter's start and end).
Fit Measure(const std::vector<double>& y, double f) {
  const size_t from = 2000, to = y.size() > 4000 ? y.size() - 2000 : from;
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t n = from; n < to; ++n) {
    const double s = std::sin(2 * kPi * f * n / 44100.0), c = std::cos(2 * kPi * f * n / 44100.0);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    ys += y[n] * s;
    yc += y[n] * c;
  }
  const double det = ss * cc - sc * sc;
  double a = 0, b = 0;
  if (f > 0 && f < 22050 && std::fabs(det) > 1e-9) {
    a = (ys * cc - yc * sc) / det;
    b = (yc * ss - ys * sc) / det;
  }
  double r = 0;
  for (size_t n = from; n < to; ++n) {
    const double e = y[n] - a * std::sin(2 * kPi * f * n / 44100.0) - b * std::cos(2 * kPi * f * n / 44100.0);
    r += e * e;
  }
  const double rms = std::sqrt(r / static_cast<double>(to - from));
  return Fit{std::hypot(a, b) / kAmplitude, rms / (kAmplitude / std::sqrt(2.0))};
}

double Db(double v) { return 20.0 * std::log10(v > 1e-30 ? v : 1e-30); }

struct Summary {
  double gainMin = 1e9, gainMax = -1e9;  // dB over the pass band
  double aliasWorst = -1e9;              // dB, largest residual beside a pass-band tone
  double stopWorst = -1e9;               // dB, largest output of a stop-band tone
  double stopAt = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/tmp";
  const bool haveSox = std::system("command -v sox >/dev/null 2>&1") == 0;
  sondrix::ResamplerState st;
  if (sondrix::ResamplerSetup(st, 48000, 44100, 21200, 100, 12287, 16384) != sondrix::DesignError::kNone) {
    return 1;
  }

  std::vector<double> pass = {20, 50, 100, 200, 500, 1000};
  for (double f = 1500; f <= 20000; f += 500) pass.push_back(f);
  std::vector<double> stop;
  for (double f = 22150; f < 24000; f += 100) stop.push_back(f);

  Summary ours, rate, sox, soxv;
  auto account = [](Summary& s, const Fit& fit, bool inPass, double f) {
    if (inPass) {
      s.gainMin = std::min(s.gainMin, Db(fit.gain));
      s.gainMax = std::max(s.gainMax, Db(fit.gain));
      s.aliasWorst = std::max(s.aliasWorst, Db(fit.residual));
    } else if (Db(fit.residual) > s.stopWorst) {
      s.stopWorst = Db(fit.residual);
      s.stopAt = f;
    }
  };
  for (int band = 0; band < 2; ++band) {
    for (double f : band == 0 ? pass : stop) {
      const std::vector<double> x = Tone(f);
      account(ours, Measure(Ours(st, x), f), band == 0, f);
      account(rate, Measure(OursRate(x), f), band == 0, f);
      if (haveSox) account(sox, Measure(Sox(x, dir, false), f), band == 0, f);
      if (haveSox) account(soxv, Measure(Sox(x, dir, true), f), band == 0, f);
    }
  }

  std::printf("%-34s %14s %14s", "resampling 48000 -> 44100 Hz", "-rsmp", "-rate");
  std::printf(haveSox ? " %14s %14s\n" : " %14s\n", haveSox ? "sox rate" : "(no sox)", "sox rate -v");
  auto row = [&](const char* name, double (*value)(const Summary&)) {
    std::printf("%-34s %11.4f dB %11.4f dB", name, value(ours), value(rate));
    if (haveSox) std::printf(" %11.4f dB %11.4f dB", value(sox), value(soxv));
    std::printf("\n");
  };
  row("pass-band ripple 20 Hz-20 kHz", [](const Summary& s) { return s.gainMax - s.gainMin; });
  row("pass-band gain, lowest", [](const Summary& s) { return s.gainMin; });
  row("alias rejection, pass-band tones", [](const Summary& s) { return -s.aliasWorst; });
  row("stop-band rejection >= 22150 Hz", [](const Summary& s) { return -s.stopWorst; });
  std::printf("(worst stop-band tone: -rsmp %.0f Hz, -rate %.0f Hz", ours.stopAt, rate.stopAt);
  if (haveSox) std::printf(", sox %.0f Hz, sox -v %.0f Hz", sox.stopAt, soxv.stopAt);
  std::printf(")\n");
  return 0;
}
