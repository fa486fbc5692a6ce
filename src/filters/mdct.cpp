/*
 * Computes an n-sample MDCT and its inverse by folding the frame into n/4 complex values, with the
 * same twiddle rotation before and after one FFT. MakeMdctPlan must run first with the same n, a
 * multiple of 4, because both transforms index its twiddles and work arrays without checking
 * plan.n.
 */
#include "filters/mdct.h"

#include <cmath>
#include <vector>

#include "filters/simd_clones.h"
#include "filters/spectral.h"

namespace sondrix {

namespace {

// z * e^(-j phi) for the twiddle i.
inline Complex Rotate(const MdctPlan& plan, double re, double im, uint32_t i) {
  const double c = plan.twCos[i], s = plan.twSin[i];
  return Complex{re * c + im * s, im * c - re * s};
}

}  // namespace

void KbdWindow(double* w, uint32_t n, double alpha) {
  const uint32_t half = n / 2;
  double s = 0.0;
  for (uint32_t i = 0; i <= half; ++i) {
    const double r = 4.0 * i / n - 1.0;
    s = s + BesselI0(kPi * alpha * std::sqrt(1.0 - r * r));
    // The term at i = half enters only the total s. The half + 1 terms are symmetric, so the
    // running sums at i and half - 1 - i add up to s, which makes the squared halves sum to 1.
    if (i < half) w[i] = s;  // running sum
  }
  for (uint32_t i = 0; i < half; ++i) {
    const double v = std::sqrt(w[i] / s);
    w[i] = v;
    w[n - 1 - i] = v;
  }
}

MdctPlan MakeMdctPlan(uint32_t n) {
  MdctPlan plan;
  plan.n = n;
  plan.z.assign(n / 4, Complex{0.0, 0.0});
  plan.t.assign(n, 0.0);
  plan.twCos.resize(n / 4);
  plan.twSin.resize(n / 4);
  for (uint32_t i = 0; i < n / 4; ++i) {
    const double phi = kTwoPi * (i + 0.125) / n;
    plan.twCos[i] = std::cos(phi);
    plan.twSin[i] = std::sin(phi);
  }
  plan.fft = MakeFftTables(n / 4);
  return plan;
}

SONDRIX_AVX2_CLONES
void MdctForward(MdctPlan& plan, const double* __restrict x, double* __restrict X, uint32_t n) {
  const uint32_t q = n / 4, h = n / 2;
  double* __restrict t = plan.t.data();
  Complex* __restrict z = plan.z.data();
  // Rotation by a quarter frame.
  for (uint32_t i = 0; i < q; ++i) t[i] = -x[3 * q + i];
  for (uint32_t i = q; i < n; ++i) t[i] = x[i - q];
  for (uint32_t i = 0; i < q; ++i) {
    const double f = (t[2 * i] - t[n - 1 - 2 * i]) * 0.5;
    const double g = -0.5 * (t[h + 2 * i] - t[h - 1 - 2 * i]);
    z[i] = Rotate(plan, f, g, i);
  }
  FftRun(plan.fft, z, q);
  // Equals sqrt(n)/2, 8 for n = 256; the 0.5 in the folds brings it to sqrt(n)/4.
  const double scale = 2.0 / std::sqrt(static_cast<double>(n)) * q;
  for (uint32_t i = 0; i < q; ++i) {
    const Complex v = Rotate(plan, scale * z[i].re, scale * z[i].im, i);
    // Real parts fill the even coefficients upwards, imaginary parts the odd ones downwards: for n
    // = 16, i = 1 writes X[2] and X[5].
    X[2 * i] = v.re;
    X[h - 1 - 2 * i] = -v.im;
  }
}

SONDRIX_AVX2_CLONES
void MdctInverse(MdctPlan& plan, const double* __restrict X, double* __restrict y, uint32_t n) {
  const uint32_t q = n / 4, h = n / 2;
  double* __restrict t = plan.t.data();
  Complex* __restrict z = plan.z.data();
  for (uint32_t i = 0; i < q; ++i) z[i] = Rotate(plan, X[2 * i] * 0.5, X[h - 1 - 2 * i] * 0.5, i);
  FftRun(plan.fft, z, q);
  const double c = (8.0 / std::sqrt(static_cast<double>(n))) / h;
  for (uint32_t i = 0; i < q; ++i) {
    const Complex v = Rotate(plan, c * z[i].re, c * z[i].im, i);
    t[2 * i] = v.re;
    t[h + 2 * i] = v.im;
  }
  // n - 1 - m is even for odd m, so this reads only entries the loop above has set.
  for (uint32_t m = 1; m < n; m += 2) t[m] = -t[n - 1 - m];
  // Undoes the quarter-frame rotation of MdctForward, sign included.
  for (uint32_t i = 0; i < 3 * q; ++i) y[i] = t[q + i];
  for (uint32_t i = 3 * q; i < n; ++i) y[i] = -t[i - 3 * q];
}

}  // namespace sondrix
