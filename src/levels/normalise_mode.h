// The normalisation modes of the copy engine and the settings.
#pragma once

#include <cstdint>

namespace sondrix {

enum NormaliseMode : uint16_t {
  NORM_NONE = 0,
  NORM_PEAK = 1,
  NORM_PEAK_DB = 2,
  NORM_AVG_DB = 3,
  NORM_GAIN = 4,
  NORM_RMS_DB = 5,
  NORM_LUFS = 6,  // integrated loudness, under a true-peak ceiling
};

}  // namespace sondrix
