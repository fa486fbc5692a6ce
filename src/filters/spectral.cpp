/*
 * Computes spectra, filter responses and Kaiser windows in double precision. MakeFftTables lays
 * out one row of twiddles per pass and the bit-reversed indices; FftRun walks the rows from the
 * widest pass to the narrowest, then reorders. DftInverse is built on DftForward, which sums
 * directly and so also takes lengths that are no power of two. KaiserTap evaluates BesselI0 for
 * its tap and divides by the value the caller worked out for the same beta.
 */
#include "filters/spectral.h"
#include "filters/simd_clones.h"

#include <cmath>
#include <vector>

namespace sondrix {

FftTables MakeFftTables(uint32_t n) {
  FftTables t;
  uint32_t m = 0;
  // Counts the bits of n - 1: n = 8 gives 7 and so 3 passes. The n != 0 test stops the loop for 0,
  // where n - 1 wraps to the largest value.
  for (uint32_t v = n - 1; v != 0 && n != 0; v >>= 1) ++m;
  const uint32_t half = n / 2;
  const size_t entries = static_cast<size_t>(m + 1) * half + 1;  // one spare
  t.nPoints = n;
  t.nStages = m;
  t.bitReverse.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = 0;
    // Mirrors the low m bits: with n = 8, index 3 (011) gets partner 6 (110).
    for (uint32_t b = 0; b < m; ++b) r |= ((i >> b) & 1u) << (m - 1 - b);
    t.bitReverse[i] = r;
  }
  t.cosTable.assign(entries, 0.0);
  t.sinTable.assign(entries, 0.0);
  for (uint32_t k = 1; k <= m; ++k) {
    const double span = static_cast<double>(1u << k);
    for (uint32_t j = 0; j < half; ++j) {
      const double angle = static_cast<double>(j) * kTwoPi / span;
      t.cosTable[static_cast<size_t>(k) * half + j] = std::cos(angle);
      t.sinTable[static_cast<size_t>(k) * half + j] = std::sin(angle);
    }
  }
  return t;
}

// Wider vectors where the machine has them; every butterfly is computed the
// same way, so the results do not depend on the variant.
SONDRIX_AVX2_CLONES
void FftRun(const FftTables& tables, Complex* x, uint32_t n) {
  const uint32_t m = tables.nStages;
  const size_t half = n / 2;
  // Decimation in frequency: the first pass spans the whole array.
  for (uint32_t k = m; k >= 1; --k) {
    const uint32_t span = 1u << k;
    const uint32_t h = span / 2;
    // Row k starts at k * (n / 2), so tables made for another size would yield the wrong row. This
    // pass reads only the row's first h entries.
    const double* cosRow = tables.cosTable.data() + k * half;
    const double* sinRow = tables.sinTable.data() + k * half;
    auto butterfly = [x, h](uint32_t i, double c, double s) {
      const Complex a = x[i];
      const Complex b = x[i + h];
      x[i].re = a.re + b.re;
      x[i].im = a.im + b.im;
      const double dre = a.re - b.re;
      const double dim = a.im - b.im;
      x[i + h].re = dre * c + dim * s;
      x[i + h].im = dim * c - dre * s;
    };
    // The butterflies of a pass are independent; the last passes, with few
    // per group, run group-wise so that their loops are long.
    if (h >= 8) {
      for (uint32_t g = 0; g < n; g += span) {
        for (uint32_t j = 0; j < h; ++j) butterfly(g + j, cosRow[j], sinRow[j]);
      }
    } else {
      for (uint32_t j = 0; j < h; ++j) {
        const double c = cosRow[j], s = sinRow[j];
        for (uint32_t g = 0; g < n; g += span) butterfly(g + j, c, s);
      }
    }
  }
  // Back to natural order.
  const bool table = tables.bitReverse.size() == n;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t r = 0;
    if (table) {
      r = tables.bitReverse[i];
    } else {
      for (uint32_t b = 0; b < m; ++b) r |= ((i >> b) & 1u) << (m - 1 - b);
    }
    // Swapping only when r is the larger index exchanges each pair once; a second swap would undo
    // the first.
    if (r > i) {
      const Complex t = x[i];
      x[i] = x[r];
      x[r] = t;
    }
  }
}

void DftForward(Complex* x, uint32_t n) {
  std::vector<Complex> out(n, Complex{0.0, 0.0});
  for (uint32_t k = 0; k < n; ++k) {
    for (uint32_t i = 0; i < n; ++i) {
      const double theta =
          static_cast<double>(static_cast<uint64_t>(i) * k) * kTwoPi / static_cast<double>(n);
      const double c = std::cos(theta);
      const double s = std::sin(theta);
      out[k].re += c * x[i].re + s * x[i].im;
      out[k].im += c * x[i].im - s * x[i].re;
    }
  }
  for (uint32_t k = 0; k < n; ++k) x[k] = out[k];
}

void DftInverse(Complex* x, uint32_t n) {
  if (n == 0) return;
  DftForward(x, n);
  const double s = 1.0 / static_cast<double>(n);
  x[0].re = x[0].re * s;
  x[0].im = x[0].im * s;
  // The forward transform read backwards (element n - i) is the inverse.
  for (uint32_t i = 1; i <= n / 2; ++i) {
    // For even n the last step has i = n - i; taking t before scaling means that element is scaled
    // once, not twice.
    const double t = x[i].re;
    x[i].re = x[n - i].re * s;
    x[n - i].re = t * s;
  }
}

double ResponseMagnitude(const Complex* h, uint32_t count, double f, double fs) {
  const double w = kTwoPi * f / fs;
  double a = 0.0;
  double b = 0.0;
  for (uint32_t k = 0; k < count; ++k) {
    const double kw = static_cast<double>(k) * w;
    const double c = std::cos(kw);
    const double s = std::sin(kw);
    a += h[k].re * c + h[k].im * s;
    b += h[k].im * c - h[k].re * s;
  }
  return std::sqrt(a * a + b * b);
}

double BesselI0(double x) {
  double sum = 1.0;
  double factorial = 1.0;
  const double half = x / 2.0;
  for (int i = 1; i < 20; ++i) {
    factorial *= i;
    const double term = std::pow(half, i) / factorial;
    sum += term * term;
  }
  return sum;
}

double KaiserBeta(uint32_t attenuation) {
  const double a = static_cast<double>(attenuation);
  // 60 dB gives 0.1102 * 51.3, about 5.65; 21 dB or less gives 0, which makes every window weight
  // 1.
  if (attenuation > 50) return 0.1102 * (a - 8.7);
  if (attenuation > 21) return 0.5842 * std::pow(a - 21.0, 0.4) + 0.0788 * (a - 21.0);
  return 0.0;
}

double KaiserTap(double h, int i, uint32_t n, double beta, double i0_beta) {
  // t runs from 0 at the centre to 1 at the outermost tap, i = (n - 1) / 2; a larger i would put a
  // negative number under the root.
  const double t = 2.0 * static_cast<double>(i) / static_cast<double>(n - 1);
  return h * BesselI0(beta * std::sqrt(1.0 - t * t)) / i0_beta;
}

}  // namespace sondrix
