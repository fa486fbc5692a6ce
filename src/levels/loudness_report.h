// The loudness block of the information run.
#pragma once

#include <memory>

#include "levels/info_report.h"
#include "wav/wav_format.h"

namespace sondrix {

std::unique_ptr<InfoTopic> MakeLoudnessTopic(const WavFormat& fmt);

}  // namespace sondrix
