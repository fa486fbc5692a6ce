// Dropping the raw header in front of PCM data on standard input (-headofs).
#pragma once

#include <cstdint>

namespace sondrix {

// Reads and discards count bytes of standard input in reads of at most 256
// bytes. False when the stream ended or failed first.
bool SkipStdin(uint32_t count);

}  // namespace sondrix
