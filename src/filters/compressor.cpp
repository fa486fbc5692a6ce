/*
 * Maps sample magnitudes through a two-segment curve that meets at (x, y), either in place over a
 * block or sampled as text for a characteristic file. ApplyCompressor repeats CompressorCurve's
 * arithmetic, so a change to one must be made in both.
 */
#include "filters/compressor.h"

#include <cmath>

#include "filters/response_file.h"

namespace sondrix {

// A fraction of 1 gives 32766 against a full scale of 32767, so the divisor f - x of the upper
// slope stays at least 1.
double CompressorScale(const WavFormat& format) { return format.wBitsPerSample == 8 ? 126.0 : 32766.0; }

uint32_t CompressorFullScale(const WavFormat& format) { return format.wBitsPerSample == 8 ? 127 : 32767; }

double CompressorCurve(double a, double f, double x, double y, double mx) {
  if (a >= x) {
    const double r = (mx - y) / (f - x);
    return r * a + (y - r * x);
  }
  return a * (y / x);
}

void ApplyCompressor(const BlockView& view, const WavFormat& format, double x, double y,
                     double mx) {
  const uint32_t count = view.count;
  const double f = static_cast<double>(CompressorFullScale(format));
  // The same quotients the curve forms, taken out of the loop.
  const double below = y / x;
  const double r = (mx - y) / (f - x);
  const double intercept = y - r * x;
  double* block = view.Front();
  for (uint32_t j = 0; j < count; ++j) {
    const double v = block[j];
    const double a = std::fabs(v);
    const double o = a >= x ? r * a + intercept : a * below;
    // The curve works on magnitudes, so the sign is put back here.
    block[j] = v > 0.0 ? o : -o;
  }
}

ResponseReport DynamicsCurve(const std::string& prefix, uint32_t fullScale, double x, double y,
                             double mx) {
  ResponseReport report;
  AddLine(report, ResponseLine::kBlank);
  const std::string path = prefix + "dynchara.txt";
  const double f = static_cast<double>(fullScale);
  // 32767 gives a step of 327, 127 a step of 1; below 100 the quotient is 0, which would never end
  // the loop.
  const uint32_t step = fullScale / 100 > 0 ? fullScale / 100 : 1;
  std::string text;
  for (uint32_t i = 0; i < fullScale; i += step) {
    const double a = static_cast<double>(i);
    AppendFormat(text, "%lf %lf\n", a / f, CompressorCurve(a, f, x, y, mx) / f);
  }
  AddFile(report, ResponseFileKind::kDynamics, path, text);
  return report;
}

}  // namespace sondrix
