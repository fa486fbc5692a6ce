// Child processes: the post-run command and the pipe child (an encoder fed
// through its standard input).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace sondrix {

struct ChildProcess {
  int hProcess = 0;     // process id while a child is running, 0 for none
  int hThread = 0;
  int dwProcessId = 0;
  int dwThreadId = 0;
};

// The run's one pipe child, shared with the interrupt handler.
extern ChildProcess g_Child;

// Starts argv (never through a shell) and does not wait for it; it leaves no
// zombie. new_console: its own session with every standard stream on
// /dev/null; otherwise stdin /dev/null and stdout and stderr on our stderr
// (never our stdout, which may carry audio). False when it cannot be started.
bool RunCommand(const std::vector<std::string>& argv, ChildProcess* info, bool inherit_handles,
                bool new_console);

// The post-run command after a finished output: announces it, starts it and
// reports whether it started (it is never waited for).
void RunPostCommand(const std::string& text, const std::vector<std::string>& argv,
                    bool new_console);

// Starts the pipe child with a new pipe as its stdin; pipe_write receives our
// write end (the caller closes it before StopChild, so the child sees the end
// of its input). A command that cannot be started fails here, before any data
// is written. On failure error receives the message.
bool SpawnPipeChild(const std::vector<std::string>& argv, ChildProcess& child,
                    FileHandle& pipe_write, uint32_t pipe_buffer_size, std::string* error);

// Waits 500 ms, then up to 5000 ms more for the child to end; prints its exit
// code. 1 when there was nothing to stop or the child ended by itself, 0 when
// it had to be terminated (exit code 2). exit_code, when given, receives the
// code of a child that ended by itself (0 when there was none).
int StopChild(ChildProcess& child, bool pipe_flag, int* exit_code = nullptr);

// Closes an output handle (and sets it to kNoFile). Every close of our end of
// the pipe child's input goes through here, so the interrupt never lets go
// of a number that another file has taken since.
void CloseOutputHandle(FileHandle& out);

// On an interrupt, on the handler's thread: our end of the pipe is let go
// first, so the child reads the end of what it was sent and finishes its
// file; then it is waited for as at the end of a piece (StopChild's bound)
// and killed only when it is still running then.
void StopPipeChildOnInterrupt();

enum class ChildOutcome { kDone, kFailed, kKilled };

// Stops the pipe child at the end of its output (StopChild) and forgets it.
// An encoder that ends with a non-zero code or by a signal has not written
// what it was given: kFailed, reported here, so the run cannot count as done.
// kKilled when it had to be terminated (the caller says what that means).
ChildOutcome FinishPipeChild(ChildProcess& child, bool pipe_flag);

}  // namespace sondrix
