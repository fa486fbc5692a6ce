#include "output/interrupt.h"

#include <atomic>

#include "output/child_process.h"
#include "platform/message.h"
#include "platform/signals.h"
#include "playback/playback.h"
#include "wav/unfinished_output.h"

namespace sondrix {

namespace {

// Set before the handler is installed; the handler runs on the watcher thread.
std::atomic<bool> g_pipe_out{false};

}  // namespace

int ConsoleCtrlHandler(int /*event*/) {
  FinishOutputsOnInterrupt();
  // Queued audio is discarded: the process is about to end.
  PlaybackClose(true);
  if (g_pipe_out.load()) StopPipeChildOnInterrupt();
  Error("\n強制停止しました\n");
  return 0;
}

void InstallConsoleCtrlHandler(bool pipe_out) {
  g_pipe_out.store(pipe_out);
  InstallInterruptWatcher(&ConsoleCtrlHandler);
}

int OutputOnlyCtrlHandler(int /*event*/) {
  FinishOutputsOnInterrupt();
  // A copy into an encoder: it finishes what it got (none runs otherwise).
  StopPipeChildOnInterrupt();
  return 0;
}

void InstallOutputOnlyCtrlHandler() { InstallInterruptWatcher(&OutputOnlyCtrlHandler); }

}  // namespace sondrix
