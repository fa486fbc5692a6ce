// Silence detection on the freshly converted slot: split at silences, cut the
// head silence, or tell the recorder to stop after a long silence.
#pragma once

#include <cstdint>

namespace sondrix {

struct SilenceState {
  int nState = 100;         // 100 not started, 0 finished, 1..5 current behaviour
  uint32_t nSilentRun = 0;  // consecutive silent frames, across slots
  uint32_t nSkip = 0;       // frames to let pass before split scanning resumes
};

// Frames the detector removed from inside a slot, ahead of frames it kept:
// `frames` of them, which lay from frame `at` on (0 when the slot's front
// went).
struct DroppedFrames {
  uint32_t at = 0;
  uint32_t frames = 0;
};

// The detector's settings, in frames and sample units (see the settings check).
struct SilenceSettings {
  int nSilenceMode = 0;
  uint32_t nSilenceFrames = 0;
  uint32_t nModeSwitchTime = 0;
  uint32_t nStopTime = 0;
  uint32_t nSuspendTime = 0;
  double dSoundLevel = 1.0;
  double dSilenceLevel = 1.0;
  uint32_t hTarvokWnd = 0;
};

// Examines slot k of the channel buffers (channel c's frame f is
// channels[c][k * frames_per_block + f]; channel_count 1 or 2). May lower
// *slot_frames, move frames forward in the slot over frames it removes
// (*dropped then tells where those lay and grows by their number) and set
// switch_marks[k]. st is the detector's state, the run's own: a fresh
// SilenceState starts it afresh (a new piece).
void SilenceDetect(SilenceState& st, double* const channels[2], int channel_count,
                   uint32_t* slot_frames, int k, uint32_t frames_per_block, bool switch_marks[2],
                   const SilenceSettings& s, DroppedFrames* dropped);

// Prints the notice and tells the recorder from a thread of its own, never
// waited for. Nothing happens for 0.
void RecorderStop(uint32_t recorder);

}  // namespace sondrix
