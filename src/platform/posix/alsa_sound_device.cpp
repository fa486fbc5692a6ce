// The sound device over ALSA. A playback thread plays each queued buffer
// with snd_pcm_writei and then reports it done.
#include <alsa/asoundlib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/sound_device.h"

namespace sondrix {
namespace {

struct Job {
  int buffer;
  const uint8_t* data;
  uint32_t bytes;
};

struct Alsa {
  snd_pcm_t* pcm = nullptr;
  SoundCallback callback = nullptr;
  uint32_t frame_bytes = 1;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;   // a job arrived, or stop
  std::condition_variable idle;   // the queue ran empty
  std::deque<Job> queue;
  bool busy = false;
  bool stop = false;
  bool discard = false;
  bool ended = false;  // the playback thread has returned
};

// A device that stalls (a stuck driver, a file plug-in's reader that stopped
// reading) holds the playback thread in snd_pcm_writei: waits for that
// thread end after this long, so an interrupt can still end the run.
constexpr auto kStallBound = std::chrono::milliseconds(2500);

Alsa g_alsa;

// Frames per write call: small enough that a discard takes effect at once.
constexpr snd_pcm_uframes_t kChunkFrames = 1024;

void PlayJob(const Job& job) {
  const uint8_t* p = job.data;
  snd_pcm_uframes_t left = job.bytes / g_alsa.frame_bytes;
  while (left > 0) {
    {
      std::lock_guard<std::mutex> lock(g_alsa.mutex);
      if (g_alsa.discard) return;
    }
    snd_pcm_uframes_t n = left < kChunkFrames ? left : kChunkFrames;
    snd_pcm_sframes_t put = snd_pcm_writei(g_alsa.pcm, p, n);
    if (put == -EPIPE || put == -ESTRPIPE || put == -EINTR) {
      if (snd_pcm_recover(g_alsa.pcm, static_cast<int>(put), 1) < 0) return;
      continue;
    }
    if (put < 0) return;  // the device is gone: the buffer is done all the same
    p += static_cast<size_t>(put) * g_alsa.frame_bytes;
    left -= static_cast<snd_pcm_uframes_t>(put);
  }
}

void PlaybackThread() {
  std::unique_lock<std::mutex> lock(g_alsa.mutex);
  for (;;) {
    g_alsa.wake.wait(lock, [] { return g_alsa.stop || !g_alsa.queue.empty(); });
    if (g_alsa.queue.empty()) {
      if (g_alsa.stop) {
        g_alsa.ended = true;
        g_alsa.idle.notify_all();
        return;
      }
      continue;
    }
    Job job = g_alsa.queue.front();
    g_alsa.queue.pop_front();
    g_alsa.busy = true;
    lock.unlock();
    PlayJob(job);
    g_alsa.callback(SoundEvent::kDone, job.buffer);
    lock.lock();
    g_alsa.busy = false;
    if (g_alsa.queue.empty()) g_alsa.idle.notify_all();
  }
}

// ALSA would print its own English diagnostics on stderr; the program reports
// a failed open in its own words.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// -1 is the system's choice; no other negative number names a device.
std::string DeviceName(int device) {
  const char* forced = std::getenv("SONDRIX_ALSA_DEVICE");
  if (forced && *forced) return forced;
  if (device == -1) return "default";
  if (device < 0) return std::string();
  return "plughw:" + std::to_string(device);
}

// The ALSA sample format; UNKNOWN for none.
snd_pcm_format_t AlsaFormat(const SoundFormat& format) {
  if (format.is_float) {
    if (format.bits == 32) return SND_PCM_FORMAT_FLOAT_LE;
    if (format.bits == 64) return SND_PCM_FORMAT_FLOAT64_LE;
    return SND_PCM_FORMAT_UNKNOWN;
  }
  switch (format.bits) {
    case 8: return SND_PCM_FORMAT_U8;
    case 16: return SND_PCM_FORMAT_S16_LE;
    case 24: return SND_PCM_FORMAT_S24_3LE;  // packed in three bytes, as in the file
    case 32: return SND_PCM_FORMAT_S32_LE;
    default: return SND_PCM_FORMAT_UNKNOWN;
  }
}

bool Open(int device, const SoundFormat& format, SoundCallback callback) {
  if (g_alsa.pcm) return false;
  const snd_pcm_format_t pcm_format = AlsaFormat(format);
  if (pcm_format == SND_PCM_FORMAT_UNKNOWN || format.channels == 0) return false;
  snd_lib_error_set_handler(SilentAlsaErrors);
  const std::string name = DeviceName(device);
  if (name.empty()) return false;
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return false;
  if (snd_pcm_set_params(pcm, pcm_format, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                         format.rate, 1, 500000) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  g_alsa.pcm = pcm;
  g_alsa.callback = callback;
  g_alsa.frame_bytes = format.frame_bytes ? format.frame_bytes : 1;
  g_alsa.stop = false;
  g_alsa.discard = false;
  g_alsa.queue.clear();
  g_alsa.thread = std::thread(PlaybackThread);
  callback(SoundEvent::kOpen, -1);
  return true;
}

bool Write(int buffer, const uint8_t* data, uint32_t bytes) {
  if (!g_alsa.pcm) return false;
  std::lock_guard<std::mutex> lock(g_alsa.mutex);
  g_alsa.queue.push_back({buffer, data, bytes});
  g_alsa.wake.notify_one();
  return true;
}

void Reset(bool discard) {
  if (!g_alsa.pcm) return;
  std::unique_lock<std::mutex> lock(g_alsa.mutex);
  if (discard) {
    g_alsa.discard = true;
    for (const Job& job : g_alsa.queue) g_alsa.callback(SoundEvent::kDone, job.buffer);
    g_alsa.queue.clear();
  }
  if (!g_alsa.idle.wait_for(lock, kStallBound, [] { return g_alsa.queue.empty() && !g_alsa.busy; }))
    return;  // stalled: the handle is the playback thread's still
  lock.unlock();
  // The playback thread is idle now, so the handle is ours alone.
  if (discard) {
    snd_pcm_drop(g_alsa.pcm);
  } else {
    snd_pcm_drain(g_alsa.pcm);
  }
}

bool Close() {
  if (!g_alsa.pcm) return false;
  {
    std::unique_lock<std::mutex> lock(g_alsa.mutex);
    g_alsa.stop = true;
    g_alsa.wake.notify_one();
    if (!g_alsa.idle.wait_for(lock, kStallBound, [] { return g_alsa.ended; })) {
      // Stalled in a write: left to the end of the process, with its handle.
      lock.unlock();
      g_alsa.thread.detach();
      return false;
    }
  }
  if (g_alsa.thread.joinable()) g_alsa.thread.join();
  snd_pcm_close(g_alsa.pcm);
  g_alsa.pcm = nullptr;
  g_alsa.callback(SoundEvent::kClose, -1);
  return true;
}

const SoundDevice kAlsaDevice = {Open, Write, Reset, Close};

}  // namespace

const SoundDevice& PlatformSoundDevice() { return kAlsaDevice; }

}  // namespace sondrix
