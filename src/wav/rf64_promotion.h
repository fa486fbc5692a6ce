// A finished file whose data passed 4 GB after all (its length was not
// known before the run), with no room in its header for the 64-bit sizes,
// becomes RF64: its data moves up to make room for the ds64 chunk.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/data_shift.h"
#include "wav/wav_format.h"

namespace sondrix {

enum class Rf64Promotion {
  kPromoted,    // RF64 with ds64 behind "WAVE", every byte kept
  kKeptBelow,   // the move failed and was undone: a RIFF of the frames that fit
  kFailed,      // the move failed half-way and could not be undone
};

// The file out holds meta's header (without reserved room) and then at
// least data_size bytes: it is cut to them (and the pad byte of an odd
// size), they move up by the size of ds64 in blocks of `block` bytes, and
// the RF64 header goes in front. When the move fails, reason receives the
// system's words.
Rf64Promotion PromoteToRf64(FileHandle out, const WavFormat& format, const WaveMetadata& meta,
                            uint64_t data_size, std::string* reason, size_t block = kShiftBlock);

// Cuts the file out to its header and data_size bytes (with the pad byte of
// an odd size) and writes the header announcing them. False when the pad
// byte or the header cannot be written.
bool CloseWaveFile(FileHandle out, const WavFormat& format, const WaveMetadata& meta,
                   uint64_t data_size);

// The report that the output `name` became RF64, and the error that it
// could not (reason: the system's words), its frames below 4 GB kept.
void ReportBecameRf64(const std::string& name);
void ReportKeptBelowRf64(const std::string& name, const std::string& reason);

}  // namespace sondrix
