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

// Sends the stop without waiting for the recorder to handle it. A signal is
// queued at once, so on POSIX it is sent before the call returns (from a
// thread of its own it could be lost to a run that ends first); the window
// message of the Win32 build blocks until handled and goes from a thread.
void StartRecorderStop(uint32_t recorder);

}  // namespace sondrix
