#include "levels/loudness_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "filters/simd_clones.h"

namespace sondrix {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinusInf = -std::numeric_limits<double>::infinity();

// The histograms start at the absolute gate, -70 LUFS, and reach +30.
constexpr double kGateLufs = -70.0;
constexpr double kBinLu = 0.01;
constexpr int kBins = 10000;

double LufsToEnergy(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

const double kGateEnergy = LufsToEnergy(kGateLufs);

// The prototypes of both stages (gain, centre and Q as published with the
// 48 kHz coefficients), so other rates get the same curve.
Biquad Shelf(uint32_t rate) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  const double k = std::tan(kPi * f0 / rate);
  const double vh = std::pow(10.0, gain_db / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  const double a0 = 1.0 + k / q + k * k;
  return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
          2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

Biquad HighPass(uint32_t rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  const double k = std::tan(kPi * f0 / rate);
  const double a0 = 1.0 + k / q + k * k;
  return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

int OversamplingFactor(uint32_t rate) { return rate < 96000 ? 4 : rate < 192000 ? 2 : 1; }

// The largest magnitude of the interpolated outputs of one block: each output
// sums its taps in order, eight outputs side by side so they vectorise.
SONDRIX_AVX2_CLONES
double PhaseBlockPeak(const double* x, int count, const double* taps, int ntaps) {
  double peak = 0.0;
  int n0 = 0;
  for (; n0 + 8 <= count; n0 += 8) {
    double a[8] = {};
    for (int k = 0; k < ntaps; ++k) {
      const double h = taps[k];
      const double* xk = x + n0 - k;
      for (int j = 0; j < 8; ++j) a[j] += h * xk[j];
    }
    for (int j = 0; j < 8; ++j) {
      const double m = std::fabs(a[j]);
      peak = m > peak ? m : peak;
    }
  }
  for (; n0 < count; ++n0) {
    double a = 0.0;
    for (int k = 0; k < ntaps; ++k) a += taps[k] * x[n0 - k];
    const double m = std::fabs(a);
    peak = m > peak ? m : peak;
  }
  return peak;
}

}  // namespace

double EnergyToLufs(double energy) {
  return energy > 0.0 ? -0.691 + 10.0 * std::log10(energy) : kMinusInf;
}

KWeighting KWeightingAt(uint32_t rate) { return {Shelf(rate), HighPass(rate)}; }

TruePeakFilter DesignTruePeakFilter(uint32_t rate) {
  constexpr int kTaps = 49;
  TruePeakFilter f;
  f.factor = OversamplingFactor(rate);
  f.per_phase = (kTaps + f.factor - 1) / f.factor;
  f.delay = f.factor > 1 ? (kTaps - 1) / 2 / f.factor : 0;
  f.taps.assign(static_cast<size_t>(f.factor) * f.per_phase, 0.0);
  for (int j = 0; j < kTaps; ++j) {
    const double m = j - (kTaps - 1) / 2.0;
    double c = 1.0;
    // The sinc is 0 at whole input samples, so the phase that falls on the
    // samples is the samples themselves and needs no filtering.
    const double rem = std::fmod(std::fabs(m), static_cast<double>(f.factor));
    if (rem == 0.0 && m != 0.0) c = 0.0;
    else if (m != 0.0) c = std::sin(m * kPi / f.factor) / (m * kPi / f.factor);
    c *= 0.5 * (1.0 - std::cos(2.0 * kPi * j / (kTaps - 1)));
    f.taps[static_cast<size_t>(j % f.factor) * f.per_phase + j / f.factor] = c;
  }
  // A phase's outputs are at most the sum of its tap magnitudes times the
  // largest sample they see (a hair more for rounding).
  for (int p = 0; p < f.factor; ++p) {
    double l1 = 0.0;
    for (int k = 0; k < f.per_phase; ++k) l1 += std::fabs(f.taps[static_cast<size_t>(p) * f.per_phase + k]);
    f.bound.push_back(l1 * (1.0 + 1e-9));
  }
  return f;
}

TruePeakMeter::TruePeakMeter(uint32_t rate) : filter_(DesignTruePeakFilter(rate)) {
  history_.assign(static_cast<size_t>(filter_.per_phase - 1) + kBlock, 0.0);
}

void TruePeakMeter::Add(const double* samples, uint32_t count, uint32_t stride) {
  const TruePeakFilter& f = filter_;
  const int keep = f.per_phase - 1;
  double* block = history_.data() + keep;
  while (count > 0) {
    const int n = static_cast<int>(std::min<uint32_t>(count, kBlock));
    // The largest sample of each stretch of the block, taken as it is copied.
    double stretch_max[kBlock / kStretch];
    for (int at = 0, k = 0; at < n; at += kStretch, ++k) {
      const int end = std::min(at + kStretch, n);
      double m = 0.0;
      for (int i = at; i < end; ++i) {
        block[i] = samples[static_cast<size_t>(i) * stride];
        const double v = std::fabs(block[i]);
        m = v > m ? v : m;
      }
      stretch_max[k] = m;
      peak_ = m > peak_ ? m : peak_;
    }
    // Phase 0 falls on the samples. A stretch of outputs whose bound (the
    // largest sample they see, in it or in the stretches before within the
    // filter's reach, times the phase's tap sum) lies below the peak found so
    // far cannot raise it and is passed over.
    const int back = (keep + kStretch - 1) / kStretch;
    auto stretch = [&](int k) { return k >= 0 ? stretch_max[k] : history_max_; };
    for (int at = 0, k = 0; f.factor > 1 && at < n; at += kStretch, ++k) {
      const int len = std::min(kStretch, n - at);
      double seen = stretch_max[k];
      for (int j = 1; j <= back; ++j) seen = std::max(seen, stretch(k - j));
      for (int p = 1; p < f.factor; ++p) {
        if (seen * f.bound[p] <= peak_) continue;
        const double tp =
            PhaseBlockPeak(block + at, len, &f.taps[static_cast<size_t>(p) * f.per_phase], f.per_phase);
        peak_ = tp > peak_ ? tp : peak_;
      }
    }
    // The samples kept for the next block lie in the last stretches (and, in
    // a block shorter than them, in those kept before).
    double kept = n < keep ? history_max_ : 0.0;
    for (int k = std::max(0, (n - keep) / kStretch); k <= (n - 1) / kStretch; ++k) kept = std::max(kept, stretch_max[k]);
    history_max_ = kept;
    // The last samples lead the next block.
    std::copy(block + n - keep, block + n, history_.data());
    samples += static_cast<size_t>(n) * stride;
    count -= static_cast<uint32_t>(n);
  }
}

LoudnessMeter::Histogram::Histogram() : count(kBins, 0), energy(kBins, 0.0) {}

void LoudnessMeter::Histogram::Add(double e) {
  if (!(e >= kGateEnergy)) return;
  int bin = static_cast<int>((EnergyToLufs(e) - kGateLufs) / kBinLu);
  bin = std::clamp(bin, 0, kBins - 1);
  ++count[bin];
  energy[bin] += e;
}

LoudnessMeter::LoudnessMeter(uint32_t rate, unsigned channels)
    : channels_(channels), sub_frames_((rate + 5) / 10), k_(KWeightingAt(rate)) {
  for (unsigned c = 0; c < channels; ++c) peaks_.emplace_back(rate);
}

namespace {

// One sample through both K-weighting stages; returns the output.
inline double KStep(const Biquad& s, const Biquad& h, double x0, double st[6]) {
  // st: x1, x2, y1, y2, z1, z2.
  // The terms of the last output come last, so the next sample waits only
  // for one product and one subtraction after it.
  const double y0 = s.b0 * x0 + s.b1 * st[0] + s.b2 * st[1] - s.a2 * st[3] - s.a1 * st[2];
  const double z0 = h.b1 * st[2] + h.b2 * st[3] - h.a2 * st[5] + h.b0 * y0 - h.a1 * st[4];
  st[1] = st[0];
  st[0] = x0;
  st[3] = st[2];
  st[2] = y0;
  st[5] = st[4];
  st[4] = z0;
  return z0;
}

// Both channels of n stereo frames through the K-weighting, one channel in
// each lane of a two-double vector: per lane the operations and their order
// are KStep's, so each channel's figures are those of the scalar loop. The
// sums of squares are added to part0 and part1.
typedef double Lanes __attribute__((vector_size(16)));

void KStereo(const Biquad& s, const Biquad& h, const double* x, uint32_t n, double st0[6],
             double st1[6], double& part0, double& part1) {
  Lanes x1 = {st0[0], st1[0]}, x2 = {st0[1], st1[1]}, y1 = {st0[2], st1[2]},
        y2 = {st0[3], st1[3]}, z1 = {st0[4], st1[4]}, z2 = {st0[5], st1[5]};
  Lanes acc = {part0, part1};
  for (uint32_t i = 0; i < n; ++i) {
    Lanes x0;
    std::memcpy(&x0, x + 2 * i, sizeof x0);
    const Lanes y0 = s.b0 * x0 + s.b1 * x1 + s.b2 * x2 - s.a2 * y2 - s.a1 * y1;
    const Lanes z0 = h.b1 * y1 + h.b2 * y2 - h.a2 * z2 + h.b0 * y0 - h.a1 * z1;
    x2 = x1;
    x1 = x0;
    y2 = y1;
    y1 = y0;
    z2 = z1;
    z1 = z0;
    acc += z0 * z0;
  }
  const Lanes out[6] = {x1, x2, y1, y2, z1, z2};
  for (int k = 0; k < 6; ++k) {
    st0[k] = out[k][0];
    st1[k] = out[k][1];
  }
  part0 = acc[0];
  part1 = acc[1];
}

}  // namespace

void LoudnessMeter::Add(const double* interleaved, uint32_t frames) {
  for (unsigned c = 0; c < channels_; ++c) AddTruePeak(c, interleaved, frames);
  AddLoudness(interleaved, frames);
}

void LoudnessMeter::AddTruePeak(unsigned channel, const double* interleaved, uint32_t frames) {
  peaks_[channel].Add(interleaved + channel, frames, channels_);
}

void LoudnessMeter::AddLoudness(const double* interleaved, uint32_t frames) {
  const Biquad s = k_.shelf, h = k_.highpass;
  uint32_t at = 0;
  while (at < frames) {
    const uint32_t n = std::min(frames - at, sub_frames_ - in_sub_);
    const double* x = interleaved + static_cast<size_t>(at) * channels_;
    // Each channel's sum of squares, the channels side by side in one loop
    // so their filters overlap; added in channel order.
    double part0 = 0.0, part1 = 0.0;
    double st0[6], st1[6];
    std::copy(state_[0].begin(), state_[0].end(), st0);
    std::copy(state_[1].begin(), state_[1].end(), st1);
    if (channels_ == 2) {
      KStereo(s, h, x, n, st0, st1, part0, part1);
    } else {
      for (uint32_t i = 0; i < n; ++i) {
        const double z0 = KStep(s, h, x[i], st0);
        part0 += z0 * z0;
      }
    }
    std::copy(st0, st0 + 6, state_[0].begin());
    std::copy(st1, st1 + 6, state_[1].begin());
    double sum = 0.0 + part0;
    if (channels_ == 2) sum += part1;
    sub_sum_ += sum;
    in_sub_ += n;
    at += n;
    if (in_sub_ == sub_frames_) EndSubBlock();
  }
}

// Every 100 ms: a momentary block (the last 400 ms) and a short-term window
// (the last 3 s); the loudness range takes one window a second.
void LoudnessMeter::EndSubBlock() {
  ring_[subs_ % ring_.size()] = sub_sum_;
  ++subs_;
  sub_sum_ = 0.0;
  in_sub_ = 0;
  auto last = [&](unsigned n) {
    double e = 0.0;
    for (unsigned i = 0; i < n; ++i) e += ring_[(subs_ - 1 - i) % ring_.size()];
    return e / (static_cast<double>(n) * sub_frames_);
  };
  if (subs_ >= 4) {
    const double e = last(4);
    blocks_.Add(e);
    if (!any_momentary_ || e > max_momentary_) max_momentary_ = e;
    any_momentary_ = true;
  }
  if (subs_ >= 30) {
    const double e = last(30);
    if (!any_short_ || e > max_short_) max_short_ = e;
    any_short_ = true;
    if ((subs_ - 30) % 10 == 0) short_terms_.Add(e);
  }
}

namespace {

// The relative gate of a histogram: the energy mean of its blocks times the
// factor. Bins whose blocks lie above it on average count.
double RelativeGate(const std::vector<uint64_t>& count, const std::vector<double>& energy,
                    double factor) {
  uint64_t n = 0;
  double e = 0.0;
  for (int i = 0; i < kBins; ++i) {
    n += count[i];
    e += energy[i];
  }
  return n ? e / n * factor : std::numeric_limits<double>::infinity();
}

bool Above(const std::vector<uint64_t>& count, const std::vector<double>& energy, int i, double gate) {
  return count[i] > 0 && energy[i] / count[i] >= gate;
}

}  // namespace

double LoudnessMeter::Integrated() const {
  const double gate = RelativeGate(blocks_.count, blocks_.energy, 0.1);
  uint64_t n = 0;
  double e = 0.0;
  for (int i = 0; i < kBins; ++i) {
    if (!Above(blocks_.count, blocks_.energy, i, gate)) continue;
    n += blocks_.count[i];
    e += blocks_.energy[i];
  }
  return n ? EnergyToLufs(e / n) : kMinusInf;
}

bool LoudnessMeter::Measurable() const { return std::isfinite(Integrated()); }

double LoudnessMeter::Range() const {
  const double gate = RelativeGate(short_terms_.count, short_terms_.energy, 0.01);
  uint64_t n = 0;
  for (int i = 0; i < kBins; ++i)
    if (Above(short_terms_.count, short_terms_.energy, i, gate)) n += short_terms_.count[i];
  if (n == 0) return 0.0;
  // The windows at the 10th and 95th percentile, counted in order from the
  // quietest; a bin stands for its blocks by their mean energy.
  const uint64_t low = static_cast<uint64_t>((n - 1) * 0.10 + 0.5);
  const uint64_t high = static_cast<uint64_t>((n - 1) * 0.95 + 0.5);
  double low_lufs = 0.0, high_lufs = 0.0;
  uint64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    if (!Above(short_terms_.count, short_terms_.energy, i, gate)) continue;
    const uint64_t next = seen + short_terms_.count[i];
    const double lufs = EnergyToLufs(short_terms_.energy[i] / short_terms_.count[i]);
    if (low >= seen && low < next) low_lufs = lufs;
    if (high >= seen && high < next) high_lufs = lufs;
    seen = next;
  }
  return high_lufs - low_lufs;
}

double LoudnessMeter::MaxMomentary() const {
  return any_momentary_ ? EnergyToLufs(max_momentary_) : kMinusInf;
}

double LoudnessMeter::MaxShortTerm() const {
  return any_short_ ? EnergyToLufs(max_short_) : kMinusInf;
}

}  // namespace sondrix
