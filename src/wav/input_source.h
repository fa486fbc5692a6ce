// Fetching input bytes: the fill loop shared by both engines, and the
// generated silence.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/mix_file.h"
#include "wav/wav_format.h"

namespace sondrix {

// Reads until count bytes are in the buffer or the input ends; got receives
// the bytes that arrived (a short count is the end of the input, not an
// error). False, with the message printed, when a read fails for another
// reason; got then holds what arrived before the failure.
// until_interrupt: as for ReadBlockQuietly below.
bool ReadBlock(FileHandle in, void* buffer, uint32_t count, uint32_t& got,
               bool until_interrupt = false);

// ReadBlock with the message left to the caller: on a failure error holds
// the system's text for it, for ReportReadFailure. until_interrupt: the
// input of a run that keeps its data in hand, which an interrupt ends
// (platform/signals.h).
bool ReadBlockQuietly(FileHandle in, void* buffer, uint32_t count, uint32_t& got,
                      std::string& error, bool until_interrupt = false);
void ReportReadFailure(const std::string& error);

// The one warning of a run whose input ended before the length it was to
// read: names the input and the bytes it did not have.
void WarnInputEndedEarly(const std::string& name, uint64_t missing);

// count bytes of the format's zero level: zero bytes for 16 bits, bytes of
// 128 for 8 bits (the generated silent input and the -addspc silence).
void FillSilence(void* buffer, uint32_t count, const WavFormat& format);

}  // namespace sondrix
