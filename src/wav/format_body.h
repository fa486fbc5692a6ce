// The body of a WAV file's "fmt " chunk: which formats the engines process,
// and a refusal that names what is not supported and how to convert it.
#pragma once

#include <cstdint>
#include <string>

#include "wav/wav_format.h"

namespace sondrix {

// Bytes of a format body looked at: the 16 of PCM, then cbSize, the valid
// bits, the channel mask and the subformat of WAVE_FORMAT_EXTENSIBLE.
constexpr uint32_t kFormatBodyLooked = 40;

// Whether the engines can process the format: a rate of 8000 to 384000 Hz,
// mono or stereo, integer PCM of 8, 16, 24 or 32 bits or float of 32 or 64.
// When not, error (if given) receives the message, the rate's first.
bool CheckProcessableFormat(const WavFormat& format, std::string* error);

// Reads the first min(size, 40) bytes of a format body of size bytes into a
// format record and validates it: PCM or IEEE float, or WAVE_FORMAT_EXTENSIBLE
// with either subformat (fewer valid bits than the container read as the
// container); a processable rate and layout;
// the byte rate that channels, bits and rate give. The record carries the
// block align that channels and bits imply. On failure error receives the
// message; a body of at least 16 bytes that states a foreign format also gets
// the line that says how to convert the file.
bool ParseFormatBody(const uint8_t* body, uint32_t size, WavFormat& format, std::string* error);

}  // namespace sondrix
