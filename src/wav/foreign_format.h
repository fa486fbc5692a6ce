// Audio files that are not WAV, known by their first bytes, and the decoding
// pipe that hands such a file to sondrix as WAV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sondrix {

enum class ForeignFormat { kNone, kFlac, kMp3, kOgg, kMp4, kAiff };

// The bytes a sniff looks at: enough for "FORM....AIFF" and "....ftyp".
constexpr size_t kForeignSniffBytes = 12;

// The format whose magic bytes the head of a file starts with (size may be
// less than kForeignSniffBytes for a short file).
ForeignFormat SniffForeignFormat(const uint8_t* head, size_t size);

// "FLAC", "MP3", "Ogg", "M4A/AAC", "AIFF".
const char* ForeignFormatName(ForeignFormat format);

// A command line that decodes the input to WAV on standard output and feeds
// it to sondrix: "flac -dc x.flac | sondrix - out.wav". The input "-" or
// "stdin" is read from standard input; info gives "sondrix -info -". Names
// are quoted for the shell where they need it.
std::string DecodingPipe(ForeignFormat format, const std::string& input, const std::string& output, bool info);

}  // namespace sondrix
