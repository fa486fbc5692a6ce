#include "platform/recorder.h"

#include <thread>

#include "platform/win32/win32_headers.h"

namespace sondrix {

// A window handle stays with its window while it exists; IsWindow is asked
// at each stop.
void BindRecorder(uint32_t) {}

// The recorder is addressed by its window handle and told to stop with its
// stop command (WM_COMMAND 1003). SendMessageA blocks until the window has
// handled it, so StartRecorderStop sends from a thread of its own.
bool SendRecorderStop(uint32_t recorder) {
  if (recorder == 0) return false;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(recorder));
  if (!::IsWindow(window)) return false;
  ::SendMessageA(window, WM_COMMAND, 1003, 0);
  return true;
}

void StartRecorderStop(uint32_t recorder) {
  std::thread([recorder] { SendRecorderStop(recorder); }).detach();
}

}  // namespace sondrix
