/*
 * Turns band levels in dB into symmetric FIR coefficients. EqualiserBandEnds divides the bins
 * below the middle among the bands, BuildEqualiserSpectrum fills them and their mirrors with
 * gains, and DesignEqualiser transforms that back and windows it. EqualiserEdges uses the same
 * band ends, so its frequencies follow the designed spectrum.
 */
#include "filters/equaliser.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/fir.h"
#include "filters/response_file.h"

namespace sondrix {

std::vector<uint32_t> EqualiserBandEnds(uint32_t n, int bands, bool logAxis) {
  const uint32_t m = (n - 1) / 2;
  std::vector<uint32_t> ends;
  if (bands <= 0) return ends;
  uint32_t i = 0;
  if (!logAxis) {
    // 1 + floor(M / B) bins a band, so an exact quotient still gets one more.
    const int width = 1 - static_cast<int>(-static_cast<double>(n - 1) * 0.5 / bands);
    for (int j = 0; j < bands; ++j) {
      // With n = 21 and 5 bands, m is 10 and the width 3: the ends are 3, 6, 9, 10, 10, so the
      // last band is empty.
      i = std::min(i + static_cast<uint32_t>(width), m);
      ends.push_back(i);
    }
  } else {
    const double top = std::log10(static_cast<double>(bands + 1));
    for (int j = 0; j < bands; ++j) {
      uint32_t end = m;
      // Low bands come out narrowest: with m = 511 and 2 bands the first ends at 511 - 322 = 189,
      // the last at 511.
      if (j < bands - 1)
        end = m - static_cast<uint32_t>(static_cast<double>(m) * std::log10(static_cast<double>(bands - j)) / top);
      i = std::max(i, end);
      ends.push_back(i);
    }
  }
  return ends;
}

std::vector<double> EqualiserEdges(uint32_t n, int bands, const double* levels, bool logAxis, double fs) {
  const std::vector<uint32_t> ends = EqualiserBandEnds(n, bands, logAxis);
  std::vector<double> edges;
  for (int j = 1; j < bands; ++j) {
    if (levels[j] != levels[j - 1]) edges.push_back(ends[j - 1] * fs / n);
  }
  return edges;
}

void BuildEqualiserSpectrum(Complex* h, uint32_t n, int bands, const double* levels, bool logAxis) {
  const uint32_t m = (n - 1) / 2;
  for (uint32_t i = 0; i < n; ++i) h[i] = Complex{0.0, 0.0};
  if (bands <= 0) {
    // No band at all: a flat spectrum (the linear axis would divide by 0).
    for (uint32_t i = 0; i < n; ++i) h[i] = Complex{1.0, 1.0};
    return;
  }
  const std::vector<uint32_t> ends = EqualiserBandEnds(n, bands, logAxis);
  uint32_t i = 0;
  for (int j = 0; j < bands; ++j) {
    const double g = std::pow(10.0, 0.05 * levels[j]);
    // i carries on from band to band, so an empty band writes nothing.
    for (; i < ends[j]; ++i) {
      h[i] = Complex{g, g};
      h[n - 1 - i] = Complex{g, g};
    }
  }
  // The bands stop short of the middle bin, which has no mirror, so it takes its neighbour's gain;
  // this needs n of at least 3.
  h[m] = h[m - 1];
}

int DesignEqualiser(Complex* c, uint32_t n, int bands, const double* levels, bool logAxis,
                    DesignError& error) {
  // Checked before any work, since the spectrum needs an odd n; a refusal leaves c untouched.
  error = CheckFirLength(n);
  if (error != DesignError::kNone) return 0;
  std::vector<Complex> spectrum(n);
  BuildEqualiserSpectrum(spectrum.data(), n, bands, levels, logAxis);
  DftInverse(spectrum.data(), n);
  MirrorKaiser(c, n, kEqualiserAttenuation, [&](uint32_t i) { return spectrum[i].re; });
  return 1;
}

ResponseReport EqResponse(const std::string& prefix, const Complex* coefficients, uint32_t n,
                          const WavFormat& format) {
  return CoefficientResponse(prefix, "eq", coefficients, n, format, ResponseLine::kEqDone);
}

}  // namespace sondrix
