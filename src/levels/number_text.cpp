/*
 * Formats numbers with fixed spellings for NaN and infinity, and converts levels to decibels,
 * where a level of 0 gives minus infinity, printed as "-inf".
 */
#include "levels/number_text.h"

#include <cmath>
#include <cstdio>

namespace sondrix {

std::string FixedText(double v, int width, int precision) {
  char buf[512];
  if (std::isnan(v)) {
    std::snprintf(buf, sizeof buf, "%*s", width, "nan");
  } else if (std::isinf(v)) {
    std::snprintf(buf, sizeof buf, "%*s", width, v > 0 ? "inf" : "-inf");
  } else {
    std::snprintf(buf, sizeof buf, "%*.*f", width, precision, v);
  }
  return buf;
}

double LevelDb(double level) { return 20.0 * std::log10(level / 32768.0); }

}  // namespace sondrix
