// Static two-segment compressor: constant gain Y/X below the threshold X, a
// straight line from (X, Y) to (F, Mx) above it. No attack, no release.
#pragma once

#include <cstdint>
#include <string>

#include "filters/block_view.h"
#include "filters/response_file.h"
#include "wav/wav_format.h"

namespace sondrix {

// The factor that turns the -dyn fractions into PCM units: one below full scale.
double CompressorScale(const WavFormat& format);
// Full scale of the curve: 32767 for 16-bit output, 127 otherwise.
uint32_t CompressorFullScale(const WavFormat& format);

// Output level for an input magnitude a.
double CompressorCurve(double a, double fullScale, double x, double y, double mx);

// Rewrites count samples of slot `slot` of a channel ring in place; the
// levels are in PCM units.
void ApplyCompressor(const BlockView& view, const WavFormat& format, double x, double y,
                     double mx);

// prefix + "dynchara.txt": the curve as fractions of full scale, in steps
// of fullScale / 100.
ResponseReport DynamicsCurve(const std::string& prefix, uint32_t fullScale, double x, double y,
                             double mx);

}  // namespace sondrix
