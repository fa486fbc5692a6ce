/*
 * Computes a Kaiser design's transition width and the room its band edges leave, and tries growing
 * odd lengths until the width fits a caller-supplied limit.
 */
#include "filters/transition_band.h"

#include <algorithm>
#include <limits>

#include "filters/fir.h"
#include "filters/spectral.h"

namespace sondrix {

double KaiserTransitionWidth(uint32_t n, uint32_t attenuation, double fs) {
  const double a = static_cast<double>(attenuation);
  const double d = attenuation > 21 ? (a - 7.95) / 2.285 : 5.79;
  // n must be at least 2: the unsigned n - 1 is the divisor.
  return d / (kTwoPi * static_cast<double>(n - 1)) * fs;
}

double WidestFittingTransition(const std::vector<double>& edges, double top) {
  double widest = std::numeric_limits<double>::infinity();
  double below = 0.0;
  bool below_is_edge = false;
  for (size_t k = 0; k <= edges.size(); ++k) {
    const bool above_is_edge = k < edges.size();
    const double above = above_is_edge ? edges[k] : top;
    const int halves = (below_is_edge ? 1 : 0) + (above_is_edge ? 1 : 0);
    // Edges 1000 and 1500 with top 4000 give 2000, 500 and 5000, so 500 remains; without edges the
    // result stays infinite.
    if (halves > 0) widest = std::min(widest, 2.0 * std::max(above - below, 0.0) / halves);
    below = above;
    below_is_edge = above_is_edge;
  }
  return widest;
}

uint32_t SmallestFittingLength(uint32_t n, uint32_t attenuation, double fs,
                               const std::function<double(uint32_t)>& fit) {
  for (uint32_t length = (n | 1u) + 2; length <= kMaxFirLength; length += 2) {
    // The limit is asked anew for each candidate, so it may depend on the length.
    if (KaiserTransitionWidth(length, attenuation, fs) <= fit(length)) return length;
  }
  return 0;
}

}  // namespace sondrix
