#include "platform/signals.h"

#include <atomic>

#include "platform/win32/win32_headers.h"

namespace sondrix {
namespace {

std::atomic<InterruptHandler> g_handler{nullptr};
std::atomic<bool> g_installed{false};

// Runs on the thread the system starts for the console event. FALSE passes
// the event on, so the default handler ends the process.
BOOL WINAPI ConsoleEvent(DWORD event) {
  InterruptHandler handler = g_handler.load();
  if (handler) handler(static_cast<int>(event));
  return FALSE;
}

}  // namespace

void InstallInterruptWatcher(InterruptHandler handler) {
  g_handler.store(handler);
  if (!g_installed.exchange(true)) ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
}

// Not waited for here: the console handler runs on the system's thread, and
// the default handler after it ends the process.
void EndByArrivedInterrupt() {}

// Writes on Win32 report a closed pipe or a full disk as a failed WriteFile;
// there is no signal to turn off.
void IgnoreWriteSignals() {}

}  // namespace sondrix
