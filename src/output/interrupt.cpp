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
  StopChild(g_Child, g_pipe_out.load());
  Error("\n強制停止しました\n");
  return 0;
}

void InstallConsoleCtrlHandler(bool pipe_out) {
  g_pipe_out.store(pipe_out);
  InstallInterruptWatcher(&ConsoleCtrlHandler);
}

int OutputOnlyCtrlHandler(int /*event*/) {
  FinishOutputsOnInterrupt();
  return 0;
}

void InstallOutputOnlyCtrlHandler() { InstallInterruptWatcher(&OutputOnlyCtrlHandler); }

}  // namespace sondrix
