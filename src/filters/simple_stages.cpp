#include "filters/simple_stages.h"

#include <cmath>

#include "platform/message.h"

namespace sondrix {

namespace {

// Automatic offset statistics: samples per channel seen so far, and whether
// the next block is the first one of the process.
double g_AutoOffsetSeen = 0.0;
bool g_AutoOffsetFirst = true;
bool g_AutoOffsetApplied = false;  // the last block had the estimate subtracted

void SubtractEstimates(double* const buffers[2], int channels, uint32_t count, int slot,
                       uint32_t d, const double estimates[2]) {
  for (int c = 0; c < channels; ++c) {
    double* x = buffers[c] + static_cast<size_t>(slot) * d;
    const double e = estimates[c];
    for (uint32_t i = 0; i < count; ++i) x[i] = x[i] - e;
  }
}

// Per-channel sample counters of the added tones; they keep counting through
// the training pass and every segment so the tones stay phase-continuous.
uint32_t g_ToneCounter[2] = {0, 0};

}  // namespace

void AddOffset(double* buffer, uint32_t count, int slot, uint32_t d, int32_t offset) {
  double* x = buffer + static_cast<size_t>(slot) * d;
  const double v = offset;
  for (uint32_t i = 0; i < count; ++i) x[i] = x[i] + v;
}

void AutoOffset(double* const buffers[2], int channels, uint32_t count, const WavFormat& format,
                int slot, uint32_t d, double estimates[2]) {
  if (count == 0) return;
  const double seen = g_AutoOffsetSeen;
  // After five minutes of audio the estimate is left as it is and nothing
  // more is subtracted.
  g_AutoOffsetApplied = seen < 300.0 * format.nSamplesPerSec;
  if (!g_AutoOffsetApplied) return;
  const double n = count;
  for (int c = 0; c < channels; ++c) {
    double* x = buffers[c] + static_cast<size_t>(slot) * d;
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i) sum += x[i];
    const double mean = (1.0 / n) * sum;
    if (g_AutoOffsetFirst) {
      estimates[c] = estimates[c] + mean;
    } else {
      estimates[c] = (n / (seen + n)) * mean + (seen / (seen + n)) * estimates[c];
    }
  }
  g_AutoOffsetFirst = false;
  SubtractEstimates(buffers, channels, count, slot, d, estimates);
  g_AutoOffsetSeen = seen + n;
}

void AutoOffsetAgain(double* const buffers[2], int channels, uint32_t count, int slot,
                     uint32_t d, const double estimates[2]) {
  if (g_AutoOffsetApplied) SubtractEstimates(buffers, channels, count, slot, d, estimates);
}

void AutoOffsetRestart() {
  g_AutoOffsetSeen = 0.0;
  g_AutoOffsetFirst = true;
  g_AutoOffsetApplied = false;
}

void ReportAutoOffset(const double estimates[2]) {
  Message("\n\nオフセット自動補正値 左: %lf 右 %lf\n", -estimates[0], -estimates[1]);
}

void MixLeftRight(double* left, const double* right, uint32_t count, int slot, uint32_t d,
                  int32_t c) {
  double* l = left + static_cast<size_t>(slot) * d;
  const double* r = right + static_cast<size_t>(slot) * d;
  const double wr = 100 - c;
  const double wl = c;
  for (uint32_t i = 0; i < count; ++i) l[i] = (wr * r[i] + wl * l[i]) * 0.01;
}

void AddSines(double* block, uint32_t count, uint32_t sampleRate, int channel, int32_t sines,
              const int32_t* freq, const int32_t* db, const int32_t* phase) {
  if (sines == 0) {
    g_ToneCounter[0] = 0;
    g_ToneCounter[1] = 0;
    return;
  }
  const uint32_t k = g_ToneCounter[channel];
  const double twoPiOverFs = 6.283185307179586 / sampleRate;
  for (int32_t t = 0; t < sines; ++t) {
    const double amplitude = std::pow(10.0, 0.05 * db[t]) * 0.5;
    const double phi = phase[t] * 0.017453292519943295;
    const double omega = twoPiOverFs * freq[t];
    for (uint32_t j = 0; j < count; ++j) {
      // The counter is 32-bit and wraps as such.
      const double n = static_cast<uint32_t>(k + j);
      block[j] = block[j] + amplitude * std::sin(n * omega + phi);
    }
  }
  g_ToneCounter[channel] = k + count;
}

void RewindSines(int channel, uint32_t frames) { g_ToneCounter[channel] -= frames; }

void InvertPhase(double* buffer, uint32_t count, int slot, uint32_t d) {
  double* x = buffer + static_cast<size_t>(slot) * d;
  for (uint32_t i = 0; i < count; ++i) x[i] = -x[i];
}

}  // namespace sondrix
