#include "playback/playback.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <semaphore>

#include "platform/clock.h"
#include "platform/message.h"

namespace sondrix {
namespace {

constexpr int kPollMs = 50;
constexpr int kMaxPolls = 50;  // 2.5 s

const SoundDevice* g_device = nullptr;
bool g_open = false;  // a device handle is held
std::atomic<uint16_t> g_device_state{3};  // 0 opening, 1 open, 3 closed
PlaybackHeader g_headers[2];
std::unique_ptr<uint8_t[]> g_block;
uint16_t g_play_index = 0;
// Keeps a block write and the closing of the device apart. Created once and
// kept: the interrupt handler may wait on it while the loop closes.
std::binary_semaphore g_semaphore(1);
bool g_semaphore_made = false;

const SoundDevice& Device() { return g_device ? *g_device : PlatformSoundDevice(); }

SoundFormat DeviceFormat(const WavFormat& f) {
  SoundFormat d;
  d.is_float = IsFloat(f);
  d.channels = f.nChannels;
  d.rate = f.nSamplesPerSec;
  d.bits = f.wBitsPerSample;
  d.frame_bytes = f.nBlockAlign;
  return d;
}

// Gives up silently after kMaxPolls polls, so PlaybackOpen can return 1 before the device reports
// open; writes then return 0 until it does.
void WaitForState(uint16_t state) {
  for (int i = 0; i < kMaxPolls && g_device_state.load() != state; ++i) SleepMs(kPollMs);
}

uint32_t g_bytes_per_second = 1;

// A queued buffer is done within its playing time; a device that takes
// 2.5 s longer has stalled. Bounded, so that neither the loop nor the
// interrupt handler that closes the device waits for ever. False when
// still busy.
bool WaitUntilDone(const PlaybackHeader& h) {
  const uint64_t play_ms = uint64_t{h.dwBufferLength} * 1000 / g_bytes_per_second;
  const uint64_t polls = kMaxPolls + play_ms / kPollMs + 1;
  for (uint64_t i = 0; i < polls && h.dwUser.load() != 0; ++i) SleepMs(kPollMs);
  return h.dwUser.load() == 0;
}

// The semaphore within the same bound: the holder waits no longer.
bool TakeSemaphore(uint32_t buffer_bytes) {
  const uint64_t play_ms = uint64_t{buffer_bytes} * 1000 / g_bytes_per_second;
  return g_semaphore.try_acquire_for(std::chrono::milliseconds(kMaxPolls * kPollMs + play_ms + 2 * kPollMs));
}

}  // namespace

void SetSoundDeviceForTest(const SoundDevice* device) { g_device = device; }
uint16_t PlaybackDeviceState() { return g_device_state.load(); }

bool AllocPlaybackBuffers(PlaybackHeader headers[2], int count, uint32_t buffer_size) {
  g_block.reset(new (std::nothrow) uint8_t[static_cast<size_t>(buffer_size) * count]());
  if (!g_block) return false;
  for (int i = 0; i < count; ++i) {
    headers[i].lpData = g_block.get() + static_cast<size_t>(i) * buffer_size;
    headers[i].dwBufferLength = buffer_size;
    headers[i].dwUser = 0;
  }
  return true;
}

void FreePlaybackBuffers(PlaybackHeader headers[2]) {
  g_block.reset();
  for (int i = 0; i < 2; ++i) {
    headers[i].lpData = nullptr;
    headers[i].dwBufferLength = 0;
    headers[i].dwUser = 0;
  }
}

void PlaybackCallback(SoundEvent event, int buffer) {
  switch (event) {
    case SoundEvent::kOpen: g_device_state = 1; break;
    case SoundEvent::kClose: g_device_state = 3; break;
    case SoundEvent::kDone:
      if (g_device_state.load() == 1 && (buffer == 0 || buffer == 1)) g_headers[buffer].dwUser = 0;
      break;
  }
}

int PlaybackOpen(int device, const WavFormat& format, uint32_t buffer_size) {
  if (g_open) return 0;
  if (!AllocPlaybackBuffers(g_headers, 2, buffer_size)) {
    Error("メモリの確保に失敗しました。");
    return 0;
  }
  g_device_state = 0;
  g_bytes_per_second = format.nAvgBytesPerSec ? format.nAvgBytesPerSec : 1;
  if (!Device().open(device, DeviceFormat(format), PlaybackCallback)) {
    Error("サウンドデバイス(ID = %d)のオープンに失敗しました。\n"
            "他のプロセスが WAVE デバイスを使用している可能性があります。",
            device);
    FreePlaybackBuffers(g_headers);
    g_device_state = 3;
    return 0;
  }
  g_open = true;
  WaitForState(1);
  Message("サウンドデバイス(ID = %d)をオープンしました\n", device);
  g_play_index = 0;
  g_semaphore_made = true;
  return 1;
}

int PlaybackWrite(const uint8_t* data, uint32_t bytes) {
  if (!g_semaphore_made || !g_semaphore.try_acquire_for(std::chrono::milliseconds(kPollMs)))
    return 0;
  const int i = g_play_index;
  PlaybackHeader& h = g_headers[i];
  if (!g_open || g_device_state.load() != 1 || h.lpData == nullptr) {
    g_semaphore.release();
    return 0;
  }
  if (!WaitUntilDone(h)) {
    // The block is dropped: the device has stalled.
    g_semaphore.release();
    return 0;
  }
  if (bytes > 0) std::memcpy(h.lpData, data, bytes);
  h.dwBufferLength = bytes;
  if (bytes > 0) {
    h.dwUser = 1;
    if (!Device().write(i, h.lpData, bytes)) h.dwUser = 0;
  }
  g_play_index = static_cast<uint16_t>(1 - i);
  g_semaphore.release();
  return 1;
}

int PlaybackClose(bool abort) {
  if (!g_semaphore_made) return 0;
  if (!TakeSemaphore(g_headers[0].dwBufferLength)) return 0;  // a write stuck past its bound
  if (!g_open) {
    g_semaphore.release();
    return 0;
  }
  g_play_index = static_cast<uint16_t>(1 - g_play_index);
  if (!abort) WaitUntilDone(g_headers[g_play_index]);
  Device().reset(abort);
  if (!Device().close()) {
    Warning("\n\nサウンドデバイスのクローズに失敗しました");
  } else {
    WaitForState(3);
    Message("\n\nサウンドデバイスをクローズしました");
    g_open = false;
  }
  FreePlaybackBuffers(g_headers);
  g_semaphore.release();
  return 1;
}

}  // namespace sondrix
