// The sound device over the waveform-audio calls. The system's callback
// thread reports the device opened, each buffer done and the device closed.
#include "platform/sound_device.h"
#include "platform/win32/win32_headers.h"

#include <mmsystem.h>

namespace sondrix {
namespace {

struct WaveOut {
  HWAVEOUT device = nullptr;
  SoundCallback callback = nullptr;
  WAVEHDR headers[2] = {};
};

WaveOut g_wave;

// Runs on the system's thread: only reports, never calls the device (the
// waveOut functions must not be called from here).
void CALLBACK WaveProc(HWAVEOUT, UINT msg, DWORD_PTR, DWORD_PTR param1, DWORD_PTR) {
  SoundCallback callback = g_wave.callback;
  if (!callback) return;
  switch (msg) {
    case WOM_OPEN: callback(SoundEvent::kOpen, -1); break;
    case WOM_CLOSE: callback(SoundEvent::kClose, -1); break;
    case WOM_DONE: {
      const WAVEHDR* h = reinterpret_cast<const WAVEHDR*>(param1);
      callback(SoundEvent::kDone, static_cast<int>(h->dwUser));
      break;
    }
    default: break;
  }
}

void Unprepare(WAVEHDR& h) {
  if (h.dwFlags & WHDR_PREPARED) ::waveOutUnprepareHeader(g_wave.device, &h, sizeof h);
}

bool Open(int device, const SoundFormat& format, SoundCallback callback) {
  if (g_wave.device) return false;
  if (format.channels == 0) return false;
  // Integer PCM of any width and IEEE float, as the file holds them.
  WAVEFORMATEX wfx = {};
  wfx.wFormatTag = format.is_float ? 3 : WAVE_FORMAT_PCM;  // 3: WAVE_FORMAT_IEEE_FLOAT (mmreg.h)
  wfx.nChannels = format.channels;
  wfx.nSamplesPerSec = format.rate;
  wfx.wBitsPerSample = format.bits;
  wfx.nBlockAlign = static_cast<WORD>(format.channels * format.bits / 8);
  wfx.nAvgBytesPerSec = wfx.nSamplesPerSec * wfx.nBlockAlign;
  g_wave.callback = callback;
  for (WAVEHDR& h : g_wave.headers) h = WAVEHDR{};
  // -1 is WAVE_MAPPER; any other negative number is no device's id.
  const UINT id = static_cast<UINT>(device);
  HWAVEOUT handle = nullptr;
  if (::waveOutOpen(&handle, id, &wfx, reinterpret_cast<DWORD_PTR>(&WaveProc), 0,
                    CALLBACK_FUNCTION) != MMSYSERR_NOERROR) {
    g_wave.callback = nullptr;
    return false;
  }
  g_wave.device = handle;
  return true;
}

bool Write(int buffer, const uint8_t* data, uint32_t bytes) {
  if (!g_wave.device || (buffer != 0 && buffer != 1)) return false;
  WAVEHDR& h = g_wave.headers[buffer];
  Unprepare(h);  // done with its last round: the caller waited for that
  h = WAVEHDR{};
  h.lpData = reinterpret_cast<LPSTR>(const_cast<uint8_t*>(data));
  h.dwBufferLength = bytes;
  h.dwUser = static_cast<DWORD_PTR>(buffer);
  if (::waveOutPrepareHeader(g_wave.device, &h, sizeof h) != MMSYSERR_NOERROR) return false;
  if (::waveOutWrite(g_wave.device, &h, sizeof h) != MMSYSERR_NOERROR) {
    Unprepare(h);
    return false;
  }
  return true;
}

void Reset(bool discard) {
  if (!g_wave.device) return;
  if (!discard) {
    // Let everything queued play to its end.
    for (WAVEHDR& h : g_wave.headers) {
      while ((h.dwFlags & WHDR_PREPARED) && !(h.dwFlags & WHDR_DONE)) ::Sleep(10);
    }
  }
  ::waveOutReset(g_wave.device);
  for (WAVEHDR& h : g_wave.headers) Unprepare(h);
}

bool Close() {
  if (!g_wave.device) return false;
  if (::waveOutClose(g_wave.device) != MMSYSERR_NOERROR) return false;
  g_wave.device = nullptr;
  return true;
}

const SoundDevice kWaveOut = {Open, Write, Reset, Close};

}  // namespace

const SoundDevice& PlatformSoundDevice() { return kWaveOut; }

}  // namespace sondrix
