// The sound device under the playback protocol: open with a PCM format,
// queue buffers (each reported done when the device has finished with it),
// reset and close. Events arrive on the device's own thread.
#pragma once

#include <cstdint>

namespace sondrix {

// What the device plays, in plain numbers.
struct SoundFormat {
  bool is_float = false;  // IEEE float samples, else integer PCM
  uint16_t channels = 0;
  uint32_t rate = 0;        // frames per second
  uint16_t bits = 0;        // per sample
  uint16_t frame_bytes = 0;
};

enum class SoundEvent { kOpen, kClose, kDone };
using SoundCallback = void (*)(SoundEvent event, int buffer);

struct SoundDevice {
  // device: -1 the system's default device, n >= 0 card n.
  bool (*open)(int device, const SoundFormat& format, SoundCallback callback);
  // Queues buffer index (0 or 1) with bytes of PCM; done is reported later.
  bool (*write)(int buffer, const uint8_t* data, uint32_t bytes);
  // Stops the device: discard drops what is queued; otherwise everything
  // queued is played to the end first.
  void (*reset)(bool discard);
  bool (*close)();
};

// The platform's device (ALSA on Linux; without ALSA every open fails).
const SoundDevice& PlatformSoundDevice();

}  // namespace sondrix
