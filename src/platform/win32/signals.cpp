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
void EndHereOnInterrupt() {}

// A pipe read here cannot be woken: the console handler salvages what was
// written and the process ends, as before.
void KeepDataInHandOnInterrupt() {}
void EndKeepingDataInHand() {}
bool InputStoppedByInterrupt() { return false; }
int64_t ReadSomeUnlessInterrupted(FileHandle file, void* data, size_t size) {
  return ReadSome(file, data, size);
}

// Writes on Win32 report a closed pipe or a full disk as a failed WriteFile;
// there is no signal to turn off.
void IgnoreWriteSignals() {}

}  // namespace sondrix
