// Fixed-point figures that print the same on every platform, also when the
// value is not finite (the level of a silent file in dB, the gain for it).
#pragma once

#include <string>

namespace sondrix {

// As printf("%*.*f", width, precision, v) for finite v; "inf", "-inf" or
// "nan" right-aligned in width otherwise.
std::string FixedText(double v, int width, int precision);

// 20 * log10(level / 32768), the dB figure of every level report.
double LevelDb(double level);

}  // namespace sondrix
