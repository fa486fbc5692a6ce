// Playing the converted PCM on the sound device through two alternating
// buffers: the device plays one while the loop fills the other.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/sound_device.h"
#include "wav/wav_format.h"

namespace sondrix {

// One buffer of the pair; dwUser is the busy flag (1 while queued).
struct PlaybackHeader {
  uint8_t* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  std::atomic<uint32_t> dwUser{0};
};

// 1 when the device is open, 0 on failure (message printed).
int PlaybackOpen(int device, const WavFormat& format, uint32_t buffer_size);
// 1 when the block was queued, 0 when it was not.
int PlaybackWrite(const uint8_t* data, uint32_t bytes);
// 1 after closing, 0 when no device was open. abort stops the sound at once;
// otherwise the last block is played to the end.
int PlaybackClose(bool abort);
// The device's notifications.
void PlaybackCallback(SoundEvent event, int buffer);

bool AllocPlaybackBuffers(PlaybackHeader headers[2], int count, uint32_t buffer_size);
void FreePlaybackBuffers(PlaybackHeader headers[2]);

// Tests replace the device (nullptr: back to the platform's).
void SetSoundDeviceForTest(const SoundDevice* device);
uint16_t PlaybackDeviceState();

}  // namespace sondrix
