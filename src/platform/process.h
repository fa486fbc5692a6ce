// Starting and watching other programs. Programs are always started from an
// argument vector (never through a shell), with every descriptor of ours
// closed in the child except the standard streams it is given.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

namespace sondrix {

// Exit code reported while a child is still running (the classic
// "still active" value; real exit codes here are 0..255).
constexpr int kStillActive = 259;

// Exit code recorded for a child that had to be killed.
constexpr int kKilledExitCode = 2;

// How a started program is attached to our standard streams.
enum class DetachedStdio {
  kOwnSession,    // new session, stdin/stdout/stderr on /dev/null
  kSharedStderr,  // our terminal: stdin /dev/null, stdout and stderr on our stderr
};

// Starts argv and leaves it running; it is never waited for by the caller and
// leaves no zombie behind. Exec failures (a missing program) are reported
// synchronously as false. pid receives the process id when not null.
bool SpawnDetached(const std::vector<std::string>& argv, DetachedStdio stdio, int* pid);

enum class PipeSpawnResult { kOk, kPipeFailed, kDupFailed, kSpawnFailed };

// Starts argv with a new pipe as its standard input (stdout and stderr are
// ours), in a process group of its own. write_end receives our end of the pipe (close-on-exec, so no other
// child inherits it). pipe_size is applied as far as the system allows. An
// exec failure is reported synchronously as kSpawnFailed.
PipeSpawnResult SpawnWithStdinPipe(const std::vector<std::string>& argv, uint32_t pipe_size,
                                   int& pid, FileHandle& write_end);

// The capacity of a pipe in bytes, -1 when it cannot be asked.
int PipeCapacity(FileHandle pipe);

// kStillActive while the child runs, else its exit code (128 + signal for a
// child ended by a signal, -1 when the status cannot be known). The status is
// remembered once the child has been reaped, so it can be asked again.
int ChildExitCode(int pid);

// Kills the child (SIGKILL), reaps it and records kKilledExitCode for it.
void KillChild(int pid);

// Waits for the child to end: first_ms, then up to more_ms more while it still
// runs. Returns its exit code, or kStillActive when the bound ran out. On POSIX
// the whole bound is one wait for the exit event, so an ended child is reaped
// at once; the Win32 console backend sleeps first_ms before it asks.
int AwaitChildExit(int pid, int first_ms, int more_ms);

// The id of this process (unique among the processes running now).
int OwnProcessId();

// Milliseconds spent inside AwaitChildExit so far, by the wait's own
// monotonic clock.
int64_t ChildWaitClockMs();

}  // namespace sondrix
