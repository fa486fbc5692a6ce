// Built without ALSA: there is no sound device, so every open fails.
#include "platform/sound_device.h"

namespace sondrix {
namespace {

bool Open(int, const SoundFormat&, SoundCallback) { return false; }
bool Write(int, const uint8_t*, uint32_t) { return false; }
void Reset(bool) {}
bool Close() { return false; }

const SoundDevice kNoDevice = {Open, Write, Reset, Close};

}  // namespace

const SoundDevice& PlatformSoundDevice() { return kNoDevice; }

}  // namespace sondrix
