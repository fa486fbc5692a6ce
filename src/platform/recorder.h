// Telling an outside recorder program to stop recording.
#pragma once

#include <cstdint>

namespace sondrix {

// On POSIX the recorder is addressed by its process id and told to stop with
// SIGINT, the usual way to end a recording. Ids that would address a process
// group, init or this program itself are never signalled. True when sent.
bool SendRecorderStop(uint32_t recorder);

}  // namespace sondrix
