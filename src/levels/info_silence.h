// The silence block of the information run: the noise floor and the sound
// level as the silence detector sees them, a level between them ready to
// paste, and what to add when a DC offset or hum holds the floor up.
#pragma once

#include <memory>
#include <string>

#include "levels/info_report.h"
#include "wav/wav_format.h"

namespace sondrix {

// input: the file's name, for the pipe the block may suggest.
std::unique_ptr<InfoTopic> MakeSilenceTopic(const WavFormat& fmt, const std::string& input);

}  // namespace sondrix
