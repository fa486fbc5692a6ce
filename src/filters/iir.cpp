#include "filters/iir.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "filters/response_file.h"
#include "filters/spectral.h"

namespace sondrix {

void DesignIir(double* a, double* b, uint32_t fLow, uint32_t fHigh, double fs, int type) {
  const double w = std::tan(kPi * static_cast<double>(fHigh) / fs);
  if (type == kIirLowPass || type == kIirHighPass) {
    const double c = std::cos(kPi / 4.0);
    const double d = w * w + 2.0 * c * w + 1.0;
    a[1] = 2.0 * (1.0 - w * w) / d;
    a[2] = (2.0 * c * w - 1.0 - w * w) / d;
    if (type == kIirLowPass) {
      b[0] = w * w / d;
      b[1] = 2.0 * w * w / d;
      b[2] = w * w / d;
    } else {
      b[0] = 1.0 / d;
      b[1] = -2.0 / d;
      b[2] = 1.0 / d;
    }
  } else if (type == kIirBandPass) {
    const double v = std::tan(kPi * static_cast<double>(fLow) / fs);
    const double bw = w - v;
    const double p = v * w;
    const double g = 1.0 / (1.0 + bw + p);
    a[1] = 2.0 * (1.0 - p) * g;
    a[2] = (bw - p - 1.0) * g;
    // The numerator is not normalised: the centre gain is (1 + B + P) / 2.
    b[0] = bw / 2.0;
    b[1] = 0.0;
    b[2] = -bw / 2.0;
  }
}

void DesignDeemphasis(double* a, double* b, double fs) {
  // Pre-warped 50 us pole; the 15 us zero is 0.3 of it.
  const double t = std::tan(1.0 / (fs * 0.0001));
  a[1] = (1.0 - t) / (1.0 + t);
  b[0] = (0.3 + t) / (1.0 + t);
  b[1] = (t - 0.3) / (1.0 + t);
}

void IirFilterBlock(IirState& state, const BlockView& view, const double* a, const double* b,
                    int order, int channel) {
  double* const buffer = view.ring;
  const uint32_t count = view.count, slot = view.slot, length = view.Length(), d = view.d;
  IirChannelState& s = state.channel[channel & 1];
  const uint32_t mask = length - 1;
  double* block = buffer;
  const uint32_t base = slot * d;
  if (order == 2) {
    // Histories in registers: x1 = x[t-1], x2 = x[t-2] (and so for y).
    double x1 = s.X[s.head], x2 = s.X[(s.head + 1) % 2];
    double y1 = s.Y[s.head], y2 = s.Y[(s.head + 1) % 2];
    const double b0 = b[0], b1 = b[1], b2 = b[2], a1 = a[1], a2 = a[2];
    for (uint32_t j = 0; j < count; ++j) {
      double& v = block[(base + j) & mask];
      const double x = v;
      double y = b0 * x;
      y += b1 * x1 + a1 * y1;
      y += b2 * x2 + a2 * y2;
      x2 = x1;
      x1 = x;
      y2 = y1;
      y1 = y;
      v = y;
    }
    s.head = 0;
    s.X[0] = x1, s.X[1] = x2, s.Y[0] = y1, s.Y[1] = y2;
  } else if (order == 1) {
    double x1 = s.X[0], y1 = s.Y[0];
    const double b0 = b[0], b1 = b[1], a1 = a[1];
    for (uint32_t j = 0; j < count; ++j) {
      double& v = block[(base + j) & mask];
      const double x = v;
      double y = b0 * x;
      y += b1 * x1 + a1 * y1;
      x1 = x;
      y1 = y;
      v = y;
    }
    s.head = 0;
    s.X[0] = x1, s.Y[0] = y1;
  }
}

namespace {

// |H| at f from the filter's own transfer function,
//   H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 - a1 z^-1 - a2 z^-2),
// on the unit circle: the response of the recursion itself. (The DFT of the
// first 128 samples of the impulse response cut off the slow tail of a low
// cut-off: -5.72 dB at 80 Hz for -iir_hpf 80, which the filter gives -3.01.)
double IirGain(const double* a, const double* b, int order, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);  // z^-1
  std::complex<double> num = b[0], den = 1.0, zk = 1.0;
  for (int k = 1; k <= order; ++k) {
    zk *= z1;
    num += b[k] * zk;
    den -= a[k] * zk;
  }
  // A zero on the unit circle (a high-pass at 0 Hz) is written at -400 dB,
  // a number, as the other characteristic files write their deepest stops.
  return std::max(std::abs(num) / std::abs(den), 1e-20);
}

}  // namespace

ResponseReport IirResponse(const std::string& prefix, const double* a, const double* b, int order,
                           double fs) {
  constexpr uint32_t kLength = 128;
  ResponseReport report;
  AddLine(report, ResponseLine::kBlank);
  double response[kLength] = {1.0};
  IirState fresh;
  // One slot of kLength in a ring of the same length: slot 0, d = kLength / 2.
  IirFilterBlock(fresh, BlockView{response, 0, kLength, kLength / 2}, a, b, order, 0);

  std::string text;
  for (uint32_t k = 0; k < kLength; ++k) AppendFormat(text, "%4d  %lf\n", static_cast<int>(k), response[k]);
  AddFile(report, ResponseFileKind::kImpulse, prefix + "iirimpulse.txt", text);

  text.clear();
  if (fs > 1.0) {
    const double half = std::floor(fs / 2.0);
    for (uint32_t f = 0; static_cast<double>(f) < half; f += 50)
      AppendFormat(text, "%5d  %lf\n", static_cast<int>(f),
                   20.0 * std::log10(IirGain(a, b, order, static_cast<double>(f), fs)));
  }
  AddFile(report, ResponseFileKind::kCharacteristic, prefix + "iirchara.txt", text);
  return report;
}

}  // namespace sondrix
