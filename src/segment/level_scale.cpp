#include "segment/level_scale.h"

#include <cmath>

namespace sondrix {
namespace {

// The largest magnitude of a sample as the engine holds it.
double SampleFullScale(const WavFormat& format) { return format.wBitsPerSample == 8 ? 127.0 : 32767.0; }

}  // namespace

double DbfsToSampleLevel(double dbfs, const WavFormat& format) {
  return SampleFullScale(format) * std::pow(10.0, 0.05 * dbfs);
}

double SampleLevelToDbfs(double level, const WavFormat& format) {
  if (!(level > 0)) return kLowestLevelDb;
  return 20.0 * std::log10(level / SampleFullScale(format));
}

}  // namespace sondrix
