// The words of -bits: the output sample formats by their width, or by the
// names audio tools use for them.
#pragma once

#include <cstdint>
#include <string>

namespace sondrix {

// "8", "16", "24", "32" (integer PCM), "32f", "64f" (IEEE float), or u8, s16,
// s24, s32, f32, f64, float, double (any case). False for anything else.
bool ReadSampleFormatName(const std::string& word, uint16_t& bits, uint16_t& tag);

// "24 bit", "32 bit float": a sample format as the reports name it.
std::string SampleFormatText(uint16_t bits, uint16_t tag);

}  // namespace sondrix
