// Linear-phase FIR filters: Kaiser-windowed sinc designs, the in-place block
// convolution over a two-slot channel ring (shared with the equaliser), and
// the -firout response files.
#pragma once

#include <cstdint>
#include <string>

#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

enum FirType : int { kFirLowPass = 0, kFirHighPass = 1, kFirBandPass = 2, kFirBandStop = 3 };

constexpr uint32_t kMaxFirLength = 1023;

// Designs n symmetric coefficients (re; im set to 0). fs is the input rate,
// attenuation the stop-band attenuation in dB. On failure returns 0 with the
// message in error.
int DesignFir(int type, Complex* coefficients, uint32_t n, double fs, uint32_t attenuation,
              uint32_t fLow, uint32_t fHigh, std::string& error);

// Filters count frames of the block in slot `slot` of a ring of `length`
// (= 2d, a power of two) doubles, in place: output at stream position p is
// sum c[k] x[p + k], for p = offset .. offset + count - 1. A partial block
// (count < d) continues at the start of the other slot, skipping its zero fill.
void FirFilterBlock(double* buffer, uint32_t count, const Complex* coefficients, uint32_t n,
                    uint32_t slot, uint32_t offset, uint32_t length, uint32_t d);

// firimpulse.txt and firchara.txt in directory (which ends in a separator).
void WriteFirResponse(const std::string& directory, const Complex* coefficients, uint32_t n,
                      const WavFormat& format);

}  // namespace sondrix
