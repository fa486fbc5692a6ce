#include "filters/adaptive.h"

#include <cmath>
#include <cstring>

#include "filters/response_file.h"
#include "filters/ring_positions.h"
#include "filters/simd_clones.h"

namespace sondrix {

namespace {

constexpr uint32_t kMaxTaps = 1023;

// The prediction is a sequential sum that the compiler may not reorder. To
// let it use vector registers it is split, the same way on every machine,
// into 16 partial sums: tap k goes to sum k mod 16 (taps in rising order),
// and the 16 are added pairwise at the end (Reduce). The lanes are written
// out as vector types, so a wider or narrower vector unit gives the same
// result.
// The helpers are always inlined into the vector-unit variants of the block
// function, so the warning about passing 32-byte vectors between functions
// compiled for different units does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double Lanes __attribute__((vector_size(32)));

[[gnu::always_inline]] inline Lanes Load(const double* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

[[gnu::always_inline]] inline void Store(double* p, Lanes v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline double Reduce(double s[16]) {
  for (int i = 0; i < 8; ++i) s[i] = s[i] + s[i + 8];
  for (int i = 0; i < 4; ++i) s[i] = s[i] + s[i + 4];
  for (int i = 0; i < 2; ++i) s[i] = s[i] + s[i + 2];
  return s[0] + s[1];
}

// The 16 partial sums over n taps: quad(i, acc) adds taps i .. i + 3 to the
// lanes of acc, single(k) gives the term of a tap past the last whole quad.
template <typename Quad, typename Single>
[[gnu::always_inline]] inline double LaneSums(uint32_t n, Quad quad, Single single) {
  Lanes a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
  const uint32_t n16 = n & ~15u;
  for (uint32_t k = 0; k < n16; k += 16) {
    quad(k, a0);
    quad(k + 4, a1);
    quad(k + 8, a2);
    quad(k + 12, a3);
  }
  // The last quads and single taps go to the sums they belong to.
  const uint32_t n4 = n & ~3u;
  if (n16 + 4 <= n4) quad(n16, a0);
  if (n16 + 8 <= n4) quad(n16 + 4, a1);
  if (n16 + 12 <= n4) quad(n16 + 8, a2);
  double s[16];
  Store(s, a0);
  Store(s + 4, a1);
  Store(s + 8, a2);
  Store(s + 12, a3);
  for (uint32_t k = n4; k < n; ++k) s[k - n16] += single(k);
  return Reduce(s);
}

[[gnu::always_inline]] inline double Predict(const double* w, const double* c, uint32_t n) {
  return LaneSums(
      n, [&](uint32_t i, Lanes& acc) { acc += Load(w + i) * Load(c + i); },
      [&](uint32_t k) { return w[k] * c[k]; });
}

// c[k] += mu[k] w[k] e for every tap, and at the same time the prediction
// from the next window with the updated coefficients (same partial sums as
// Predict).
[[gnu::always_inline]] inline double UpdateAndPredict(double* c, const double* mu, const double* w, double e,
                               const double* next, uint32_t n) {
  return LaneSums(
      n,
      [&](uint32_t i, Lanes& acc) {
        const Lanes cn = Load(c + i) + Load(mu + i) * Load(w + i) * e;
        Store(c + i, cn);
        acc += Load(next + i) * cn;
      },
      [&](uint32_t k) {
        c[k] = c[k] + mu[k] * w[k] * e;
        return next[k] * c[k];
      });
}

}  // namespace

void AdaptiveStepWindow(double* mu, uint32_t n, uint32_t attenuation, uint32_t bits) {
  const double beta = KaiserBeta(attenuation);
  const double i0Beta = BesselI0(beta);
  const double scale = bits == 8 ? 16384.0 : 1073741824.0;  // every wider format at 16-bit scale
  const int e = static_cast<int>(n / 2);
  const double inv = 1.0 / (static_cast<double>(n) * scale);
  for (int k = -e; k <= e; ++k) {
    const double r = 2.0 * k / (static_cast<double>(n) - 1.0);
    mu[k + e] = BesselI0(beta * std::sqrt(1.0 - r * r)) * inv / i0Beta;
  }
}

SONDRIX_AVX2_CLONES
void AdaptiveFilterBlock(const BlockView& block, const double* reference, Complex* coefficients,
                         uint32_t n, const double* mu, uint32_t late, uint32_t offset) {
  double* const buffer = block.ring;
  const uint32_t count = block.count, length = block.Length(), d = block.d;
  const int slot = static_cast<int>(block.slot);
  if (count == 0 || n == 0 || n > kMaxTaps) return;
  const RingPositions index(static_cast<uint32_t>(slot), count, length, d);

  // The coefficients are worked on as plain doubles and stored back at the
  // end; windows that do not lie in one piece of the ring are gathered into
  // one of two local arrays (the current and the next window are both live).
  double c[kMaxTaps];
  double gathered[2][kMaxTaps];
  for (uint32_t k = 0; k < n; ++k) c[k] = coefficients[k].re;
  auto window = [&](uint32_t j) -> const double* {
    const uint32_t p = offset + j;
    if (index.Contiguous(p, n)) return reference + index(p);
    double* w = gathered[j & 1];
    for (uint32_t k = 0; k < n; ++k) w[k] = reference[index(p + k)];
    return w;
  };

  const double* w = window(0);
  double y = Predict(w, c, n);
  for (uint32_t j = 0; j < count; ++j) {
    const uint32_t t = index(offset + j + n + late);
    const double e = buffer[t] - y;
    buffer[t] = e;
    if (j + 1 < count) {
      const double* next = window(j + 1);
      y = UpdateAndPredict(c, mu, w, e, next, n);
      w = next;
    } else {
      for (uint32_t k = 0; k < n; ++k) c[k] = c[k] + mu[k] * w[k] * e;
    }
  }
  for (uint32_t k = 0; k < n; ++k) coefficients[k].re = c[k];
}

ResponseReport AdaptiveResponse(const std::string& prefix, const Complex* left,
                                const Complex* right, uint32_t n, const WavFormat& format) {
  ResponseReport report;
  if (format.nChannels == 2) {
    AddResponseFiles(report, prefix + "adpimpulse-l.txt", prefix + "adpchara-l.txt", left, n,
                     format);
    AddResponseFiles(report, prefix + "adpimpulse-r.txt", prefix + "adpchara-r.txt", right, n,
                     format);
  } else {
    AddResponseFiles(report, prefix + "adpimpulse.txt", prefix + "adpchara.txt", left, n, format);
  }
  AddLine(report, ResponseLine::kAdaptiveDone);
  return report;
}

}  // namespace sondrix
