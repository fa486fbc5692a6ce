// Numeric kernels shared by the filter designs and the transform filters:
// complex values, a table-driven radix-2 FFT, a direct DFT and its inverse,
// the magnitude response of a coefficient set, Bessel I0 and the Kaiser beta.
#pragma once

#include <cstdint>
#include <vector>

namespace sondrix {

// FFT and DFT data, and the coefficient sets of the FIR-type filters (a
// coefficient sits in re, its im is 0).
struct Complex {
  double re;
  double im;
};

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// The twiddle tables of an FFT of one size, owned by whoever runs it.
struct FftTables {
  uint32_t nPoints = 0;  // N, a power of two
  uint32_t nStages = 0;  // significant bits of N - 1 (log2 N)
  std::vector<double> cosTable;  // (nStages + 1) * N / 2 entries
  std::vector<double> sinTable;
  // The bit-reversal partner of every index, so that FftRun need not work
  // it out bit by bit on every call.
  std::vector<uint32_t> bitReverse;
};

// The tables for n points.
FftTables MakeFftTables(uint32_t n);
// Forward FFT in place, natural order, unnormalised; n must be the size the
// tables were made for.
void FftRun(const FftTables& tables, Complex* data, uint32_t n);

// Forward DFT in place by direct summation (O(n^2)).
void DftForward(Complex* data, uint32_t n);
// Inverse DFT in place: only the real parts of the result are defined.
void DftInverse(Complex* data, uint32_t n);

// |sum h[k] e^(-i k w)| at w = 2 pi f / fs.
double ResponseMagnitude(const Complex* coefficients, uint32_t count, double f, double fs);

// I0(x) by its power series, twenty terms in all.
double BesselI0(double x);

// Kaiser window beta for a stop-band attenuation in dB.
double KaiserBeta(uint32_t attenuation);

// A tap value h at distance i from the centre of a symmetric set of odd length
// n, windowed: h * I0(beta sqrt(1 - (2i/(n-1))^2)) / I0(beta), evaluated left
// to right. i0_beta = I0(beta), computed once by the caller.
double KaiserTap(double h, int i, uint32_t n, double beta, double i0_beta);

}  // namespace sondrix
