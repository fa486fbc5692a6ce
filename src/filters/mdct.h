// The MDCT of the transform filter, computed through an N/4-point complex
// FFT, and its Kaiser-Bessel-derived window.
#pragma once

#include <cstdint>
#include <vector>

#include "filters/spectral.h"

namespace sondrix {

// w[0..n-1]: the KBD window of length n with parameter alpha;
// w[i]^2 + w[i + n/2]^2 = 1.
void KbdWindow(double* w, uint32_t n, double alpha);

// Work arrays and twiddles for transforms of n samples, and the FFT tables
// for n/4 points: one per user (the work arrays change with every call).
struct MdctPlan {
  uint32_t n = 0;
  std::vector<Complex> z;            // n/4
  std::vector<double> t;             // n
  std::vector<double> twCos, twSin;  // e^(-j phi_i), phi_i = 2 pi (i + 1/8) / n
  FftTables fft;
};

MdctPlan MakeMdctPlan(uint32_t n);

// n samples x to n/2 coefficients X:
// X[k] = (sqrt(n)/4) sum x[i] cos(2 pi/n (i + 1/2 + n/4)(k + 1/2)).
void MdctForward(MdctPlan& plan, const double* x, double* X, uint32_t n);
// n/2 coefficients X to n samples y:
// y[i] = (8/n^(3/2)) sum X[k] cos(2 pi/n (i + 1/2 + n/4)(k + 1/2)).
// Windowed before and after, frames n/2 apart overlap-add to half the input.
void MdctInverse(MdctPlan& plan, const double* X, double* y, uint32_t n);

}  // namespace sondrix
