// Linear-phase FIR filters: Kaiser-windowed sinc designs, the in-place block
// convolution over a two-slot channel ring (shared with the equaliser), and
// the -firout response files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/block_view.h"
#include "filters/design_error.h"
#include "filters/response_file.h"
#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

enum FirType : int { kFirLowPass = 0, kFirHighPass = 1, kFirBandPass = 2, kFirBandStop = 3 };

constexpr uint32_t kMaxFirLength = 1023;

// The length every FIR-type design takes: odd and 3 .. kMaxFirLength; what
// is wrong with it otherwise.
DesignError CheckFirLength(uint32_t n);

// Fills n symmetric coefficients (n odd) from the half response half(i),
// i = 0 .. (n - 1) / 2 away from the centre: the centre as it is, the others
// under the Kaiser window of the attenuation in dB.
template <typename Half>
void MirrorKaiser(Complex* c, uint32_t n, uint32_t attenuation, Half half) {
  const uint32_t m = (n - 1) / 2;
  const double beta = KaiserBeta(attenuation);
  const double i0Beta = BesselI0(beta);
  c[m] = Complex{half(0u), 0.0};
  for (uint32_t i = 1; i <= m; ++i) {
    const double v = KaiserTap(half(i), static_cast<int>(i), n, beta, i0Beta);
    c[m + i] = Complex{v, 0.0};
    c[m - i] = Complex{v, 0.0};
  }
}

// Designs n symmetric coefficients (re; im set to 0). fs is the input rate,
// attenuation the stop-band attenuation in dB. On failure returns 0 with the
// refusal in error.
int DesignFir(int type, Complex* coefficients, uint32_t n, double fs, uint32_t attenuation,
              uint32_t fLow, uint32_t fHigh, DesignError& error);

// The cut-offs in Hz on which the design's transition bands sit, ascending
// (a cut-off at 0 Hz has none).
std::vector<double> FirEdges(int type, uint32_t fLow, uint32_t fHigh);

// Filters count frames of the block in slot `slot` of a ring of `length`
// (= 2d, a power of two) doubles, in place: output at stream position p is
// sum c[k] x[p + k], for p = offset .. offset + count - 1. A partial block
// (count < d) continues at the start of the other slot, skipping its zero fill.
void FirFilterBlock(const BlockView& block, const Complex* coefficients, uint32_t n,
                    uint32_t offset);

// FirFilterBlock cut into slices of outputs that may run at once, on other
// threads: a slice writes only its own outputs, and the inputs it reads past
// its end, which the next slice overwrites, are saved when the slices are
// made. Every output is the same sum in the same order as unsliced, so the
// result does not depend on the number of slices.
class FirSlices {
 public:
  // About `slices` slices (fewer for a short block) of whole chunks.
  FirSlices(const BlockView& block, const Complex* coefficients, uint32_t n, uint32_t offset,
            uint32_t slices);

  uint32_t Count() const { return count_; }
  // Filters slice i; each slice once, in any order or at once.
  void Filter(uint32_t i) const;

 private:
  uint32_t Index(uint32_t q) const;  // ring index of block position q

  BlockView block_;
  double c_[(kMaxFirLength + 1) / 2] = {};
  uint32_t n_ = 0;
  uint32_t offset_ = 0;
  uint32_t length_ = 0;  // outputs per slice
  uint32_t count_ = 0;
  std::vector<double> tails_;  // n - 1 inputs for each slice but the last
};

// firimpulse.txt and firchara.txt, each path prefix + its name.
ResponseReport FirResponse(const std::string& prefix, const Complex* coefficients, uint32_t n,
                           const WavFormat& format);

}  // namespace sondrix
