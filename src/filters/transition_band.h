// How wide the transition band of a Kaiser-windowed design is, and whether it
// fits the bands a filter was asked for: the basis of the report's hint to
// lengthen a filter that cannot reach its response.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace sondrix {

// Kaiser's relation between length and transition width: a window made for
// `attenuation` dB over n taps takes (A - 7.95) / (2.285 * 2 pi (n - 1)) of
// the rate (5.79 / (2 pi (n - 1)) for A <= 21, the rectangular window) to go
// from the pass band to the stop band. In Hz at the rate fs.
double KaiserTransitionWidth(uint32_t n, uint32_t attenuation, double fs);

// The widest transition band that fits the response whose edges (in Hz,
// ascending) lie between 0 and top: each edge's band is centred on it, so
// the span from 0 or to top holds one half of a band, the span between two
// edges a half of each. 0 when two edges meet or one lies on 0 or top.
double WidestFittingTransition(const std::vector<double>& edges, double top);

// The smallest odd length above n, up to the longest FIR-type filter, whose
// transition band fits in fit(length); 0 when none does.
uint32_t SmallestFittingLength(uint32_t n, uint32_t attenuation, double fs,
                               const std::function<double(uint32_t)>& fit);

}  // namespace sondrix
