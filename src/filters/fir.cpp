#include "filters/fir.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "filters/response_file.h"
#include "platform/cpu.h"
#include "platform/message.h"

namespace sondrix {

bool CheckFirLength(uint32_t n, std::string& error) {
  if (n % 2 == 0) {
    error = "フィルタ長は奇数にして下さい\n";
    return false;
  }
  if (n > kMaxFirLength) {
    error = "フィルタ長を短くして下さい\n";
    return false;
  }
  if (n < 3) {
    error = "フィルタ長を長くして下さい\n";
    return false;
  }
  return true;
}

int DesignFir(int type, Complex* c, uint32_t n, double fs, uint32_t attenuation, uint32_t fLow,
              uint32_t fHigh, std::string& error) {
  if ((type == kFirBandPass || type == kFirBandStop) && fLow >= fHigh) {
    error = "低域遮断周波数は高域遮断周波数より低くして下さい\n";
    return 0;
  }
  if (static_cast<double>(fHigh) >= fs / 2.0) {
    error = "遮断周波数はサンプリングレートの半分より低くして下さい\n";
    return 0;
  }
  if (!CheckFirLength(n, error)) return 0;

  const uint32_t m = (n - 1) / 2;
  const double fl = static_cast<double>(fLow) / fs;
  const double fh = static_cast<double>(fHigh) / fs;
  std::vector<double> h(m + 1);
  switch (type) {
    case kFirLowPass: h[0] = 2.0 * fh; break;
    case kFirHighPass: h[0] = 1.0 - 2.0 * fh; break;
    case kFirBandPass: h[0] = 2.0 * (fh - fl); break;
    default: h[0] = 1.0 - 2.0 * (fh - fl); break;
  }
  for (uint32_t i = 1; i <= m; ++i) {
    const double di = static_cast<double>(i);
    const double high = std::sin(kTwoPi * fh * di);
    switch (type) {
      case kFirLowPass: h[i] = high / (kPi * di); break;
      case kFirHighPass: h[i] = -high / (kPi * di); break;
      case kFirBandPass: h[i] = (high - std::sin(kTwoPi * fl * di)) / (kPi * di); break;
      default: h[i] = -(high - std::sin(kTwoPi * fl * di)) / (kPi * di); break;
    }
  }

  MirrorKaiser(c, n, attenuation, [&](uint32_t i) { return h[i]; });
  return 1;
}

namespace {

typedef double Vec4 __attribute__((vector_size(32)));

// Unaligned loads and stores; by reference, since passing a wide vector by
// value would differ in ABI between the clones.
inline void Load4(Vec4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store4(double* p, const Vec4& v) { std::memcpy(p, &v, sizeof v); }

// y[j] = sum_{k<M} (x[j+k] + x[j+n-1-k]) c[k] + c[M] x[j+M], each output
// accumulated in exactly that order. The vectors run across outputs, never
// across the terms of one sum, so every build gives the same bits.
SONDRIX_AVX2_CLONES
void FirKernel(const double* x, double* y, uint32_t outputs, const double* c, uint32_t n) {
  const uint32_t m = (n - 1) / 2;
  uint32_t j = 0;
  for (; j + 16 <= outputs; j += 16) {
    Vec4 a0 = {0.0, 0.0, 0.0, 0.0}, a1 = a0, a2 = a0, a3 = a0;
    const double* lo = x + j;
    const double* hi = x + j + n - 1;
    for (uint32_t k = 0; k < m; ++k) {
      const double ck = c[k];
      Vec4 l0, l1, l2, l3, h0, h1, h2, h3;
      Load4(l0, lo + k), Load4(l1, lo + k + 4), Load4(l2, lo + k + 8), Load4(l3, lo + k + 12);
      Load4(h0, hi - k), Load4(h1, hi - k + 4), Load4(h2, hi - k + 8), Load4(h3, hi - k + 12);
      a0 += (l0 + h0) * ck;
      a1 += (l1 + h1) * ck;
      a2 += (l2 + h2) * ck;
      a3 += (l3 + h3) * ck;
    }
    const double cm = c[m];
    Vec4 m0, m1, m2, m3;
    Load4(m0, lo + m), Load4(m1, lo + m + 4), Load4(m2, lo + m + 8), Load4(m3, lo + m + 12);
    a0 += m0 * cm;
    a1 += m1 * cm;
    a2 += m2 * cm;
    a3 += m3 * cm;
    Store4(y + j, a0);
    Store4(y + j + 4, a1);
    Store4(y + j + 8, a2);
    Store4(y + j + 12, a3);
  }
  for (; j < outputs; ++j) {
    double acc = 0.0;
    for (uint32_t k = 0; k < m; ++k) acc += (x[j + k] + x[j + n - 1 - k]) * c[k];
    acc += x[j + m] * c[m];
    y[j] = acc;
  }
}

constexpr uint32_t kChunk = 1024;

}  // namespace

void FirFilterBlock(double* buffer, uint32_t count, const Complex* coefficients, uint32_t n,
                    uint32_t slot, uint32_t offset, uint32_t length, uint32_t d) {
  if (count == 0 || n == 0 || n > kMaxFirLength) return;
  const uint32_t mask = length - 1;
  const uint32_t base = slot * d;
  // Positions at or beyond a partial block's end skip its zero fill.
  const uint32_t skip = count < d ? d - count : 0;
  auto index = [&](uint32_t q) { return (base + q + (q >= count ? skip : 0)) & mask; };

  double c[(kMaxFirLength + 1) / 2];
  for (uint32_t k = 0; k <= (n - 1) / 2; ++k) c[k] = coefficients[k].re;
  // A chunk whose windows wrap or skip a zero fill copies them out first; a
  // chunk writes only positions that no later window reads.
  double x[kChunk + kMaxFirLength];
  double y[kChunk];
  for (uint32_t done = 0; done < count; done += kChunk) {
    const uint32_t outputs = count - done < kChunk ? count - done : kChunk;
    const uint32_t first = offset + done;
    const uint32_t span = outputs + n - 1;
    const uint32_t start = index(first);
    const bool crossesFill = skip != 0 && first < count && first + span > count;
    if (!crossesFill && start + span <= length) {
      // Contiguous in the ring: filter in place. Each group of outputs is
      // stored after its loads, and later groups read only beyond it.
      FirKernel(buffer + start, buffer + start, outputs, c, n);
      continue;
    }
    for (uint32_t t = 0; t < span; ++t) x[t] = buffer[index(first + t)];
    FirKernel(x, y, outputs, c, n);
    for (uint32_t j = 0; j < outputs; ++j) buffer[index(first + j)] = y[j];
  }
}

void WriteFirResponse(const std::string& directory, const Complex* coefficients, uint32_t n,
                      const WavFormat& format) {
  WriteResponseFiles(ResponseFilePath(directory, "firimpulse.txt"),
                     ResponseFilePath(directory, "firchara.txt"), coefficients, n, format);
  Message("FIR フィルタ特性を出力しました\n");
}

}  // namespace sondrix
