// Telling an outside recorder program to stop recording.
#pragma once

#include <cstdint>

namespace sondrix {

// Takes hold of the recorder when the run starts, so that a stop sent later
// reaches that same program, never one that was given its id after it ended.
// Sending a stop binds the recorder too when nothing was bound before.
void BindRecorder(uint32_t recorder);

// On POSIX the recorder is addressed by its process id and told to stop with
// SIGINT, the usual way to end a recording. Ids that would address a process
// group, init or this program itself are never signalled. True when sent.
bool SendRecorderStop(uint32_t recorder);

}  // namespace sondrix
