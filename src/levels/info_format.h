// The information run's blocks on the format: how the header states it, and
// each channel's own peak and RMS.
#pragma once

#include <memory>

#include "levels/info_report.h"
#include "wav/wav_format.h"

namespace sondrix {

// "フォーマット": the sample format, the RIFF or RF64 container, the tag and,
// for WAVE_FORMAT_EXTENSIBLE, its valid bits and channel mask.
std::unique_ptr<InfoTopic> MakeFormatTopic(const WavFormat& fmt, const WaveHeaderDetails& header);

// "チャンネル別レベル": peak and RMS of every channel in dB of full scale.
std::unique_ptr<InfoTopic> MakeChannelLevelsTopic(const WavFormat& fmt);

// "メタデータ": the LIST/INFO entries (INAM, IART, ...) and bext's
// originator, date, time and time reference; nothing when the file has none.
std::unique_ptr<InfoTopic> MakeMetadataTopic(const WaveMetadata& meta, uint32_t rate);

}  // namespace sondrix
