// Child processes: the post-run command and the pipe child (an encoder fed
// through its standard input), and the console interrupt handler.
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

// Starts argv (never through a shell) and does not wait for it.
bool RunCommand(const std::vector<std::string>& argv, ChildProcess* info, bool inherit_handles,
                bool new_console);

// Starts the pipe child with a new pipe as its stdin; pipe_write receives our
// write end. On failure error receives the message.
bool SpawnPipeChild(const std::vector<std::string>& argv, ChildProcess& child,
                    FileHandle& pipe_write, uint32_t pipe_buffer_size, std::string* error);

// 1 when there was nothing to stop or the child ended by itself, 0 when it had
// to be terminated.
int StopChild(ChildProcess& child, bool pipe_flag);

// Interrupt handling, installed by the filter engine.
int ConsoleCtrlHandler(int event);
void InstallConsoleCtrlHandler();

}  // namespace sondrix
