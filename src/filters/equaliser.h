// Graphic equaliser: band levels laid on a linear or logarithmic axis of a
// spectrum, an inverse DFT and a fixed 150 dB Kaiser window give a
// linear-phase FIR set that runs through FirFilterBlock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "filters/design_error.h"
#include "filters/response_file.h"
#include "filters/spectral.h"
#include "wav/wav_format.h"

namespace sondrix {

constexpr int kMaxEqualiserBands = 18;
// The window is that of 150 dB whatever -db says.
constexpr uint32_t kEqualiserAttenuation = 150;

// Where each band ends at length n (n odd, 3..1023): band j holds the bins
// end[j - 1] .. end[j] - 1 below the middle bin (n - 1) / 2, from bin 0 on;
// a band that starts at or beyond the middle bin holds none.
std::vector<uint32_t> EqualiserBandEnds(uint32_t n, int bands, bool logAxis);

// The frequencies in Hz (bins of fs / n) at which the level changes from one
// band to the next at length n.
std::vector<double> EqualiserEdges(uint32_t n, int bands, const double* levels, bool logAxis, double fs);

// The band-gain spectrum of n bins (n odd, 3..1023). Each written bin i and
// its mirror n - 1 - i hold g + g i, g the band's linear gain. With no bands
// every bin holds the gain 1, so the set passes the signal unchanged.
void BuildEqualiserSpectrum(Complex* spectrum, uint32_t n, int bands, const double* levels,
                            bool logAxis);

// n symmetric coefficients; 0 with the refusal in error for a bad length.
int DesignEqualiser(Complex* coefficients, uint32_t n, int bands, const double* levels,
                    bool logAxis, DesignError& error);

// eqimpulse.txt and eqchara.txt, each path prefix + its name.
ResponseReport EqResponse(const std::string& prefix, const Complex* coefficients, uint32_t n,
                          const WavFormat& format);

}  // namespace sondrix
