#include "segment/silence.h"

#include <cmath>
#include <cstring>

#include "platform/message.h"
#include "platform/recorder.h"

namespace sondrix {
namespace {

// A frame is silent for level when every channel present is below it.
bool Silent(double* const channels[2], int channel_count, uint32_t index, double level) {
  for (int c = 0; c < channel_count; ++c)
    if (!(std::fabs(channels[c][index]) < level)) return false;
  return true;
}

void StartAfresh(SilenceState& st, int mode, uint32_t suspend) {
  st.nState = mode;
  st.nSilentRun = 0;
  st.nSkip = mode == 1 ? suspend : 0;
}

// Split scanning from frame `from` of the slot: the frames still to skip pass
// first, then a silent run longer than the silence length marks the split.
void ScanForSplit(SilenceState& st, double* const channels[2], int channel_count,
                  uint32_t* slot_frames, int k, uint32_t base, bool switch_marks[2],
                  const SilenceSettings& s, uint32_t from) {
  const uint32_t n = *slot_frames;
  uint32_t f0 = from;
  if (st.nSkip > 0) {
    if (st.nSkip > n - from) {
      st.nSkip -= n - from;
      return;
    }
    f0 = from + st.nSkip;
    st.nSkip = 0;
  }
  uint32_t split = n;
  bool found = false;
  for (uint32_t f = f0; f < n; ++f) {
    if (st.nSilentRun > s.nSilenceFrames) {
      split = f;
      found = true;
      break;
    }
    if (Silent(channels, channel_count, base + f, s.dSilenceLevel)) {
      ++st.nSilentRun;
    } else {
      st.nSilentRun = 0;
    }
  }
  if (!found && st.nSilentRun < s.nSilenceFrames) return;
  Message("\n無音部分を発見しました。切り替えの準備を開始します。\n");
  *slot_frames = split;
  switch_marks[k] = true;
  StartAfresh(st, s.nSilenceMode, s.nSuspendTime);
}

// Frames dropped from a slot leave silence behind its new count, as a
// conversion leaves behind a short fill: the stages that read on past the
// last block of a segment take what lies there as the stream's continuation.
void ClearDropped(double* const channels[2], int channel_count, uint32_t base, uint32_t from,
                  uint32_t to) {
  for (int c = 0; c < channel_count; ++c) {
    for (uint32_t f = from; f < to; ++f) channels[c][base + f] = 0.0;
  }
}

// Removes frames [at, at + count) of an n-frame slot: the frames after them
// move forward and the slot keeps n - count frames.
void DropFrames(double* const channels[2], int channel_count, uint32_t base, uint32_t n,
                uint32_t at, uint32_t count, uint32_t* slot_frames, DroppedFrames* dropped) {
  if (count > 0) {
    for (int c = 0; c < channel_count; ++c)
      std::memmove(channels[c] + base + at, channels[c] + base + at + count,
                   (n - at - count) * sizeof(double));
    if (dropped) {
      dropped->at = at;
      dropped->frames += count;
    }
    ClearDropped(channels, channel_count, base, n - count, n);
  }
  *slot_frames = n - count;
}

}  // namespace

void RecorderStop(uint32_t recorder) {
  if (recorder == 0) return;
  Message("\nタルボクの録音を停止します…\n");
  // The recorder may take its time over the stop; the conversion goes on.
  StartRecorderStop(recorder);
}

void SilenceDetect(SilenceState& st, double* const channels[2], int channel_count,
                   uint32_t* slot_frames, int k, uint32_t frames_per_block, bool switch_marks[2],
                   const SilenceSettings& s, DroppedFrames* dropped) {
  const uint32_t n = *slot_frames;
  const uint32_t base = static_cast<uint32_t>(k) * frames_per_block;
  if (st.nState == 100) StartAfresh(st, s.nSilenceMode, s.nSuspendTime);
  if (st.nState == 0) return;

  if (st.nState == 1) {
    ScanForSplit(st, channels, channel_count, slot_frames, k, base, switch_marks, s, 0);
    return;
  }

  // States 2 to 5: look for the first sound.
  const uint32_t silent_before = st.nSilentRun;
  uint32_t sound_at = n;
  for (uint32_t f = 0; f < n; ++f) {
    if (!Silent(channels, channel_count, base + f, s.dSoundLevel)) {
      st.nSilentRun = 0;
      sound_at = f;
      break;
    }
    ++st.nSilentRun;
  }
  if (sound_at == n && st.nSilentRun > s.nStopTime) RecorderStop(s.hTarvokWnd);

  // Once the sound has begun, the rest of its slot is scanned for a silence
  // at once: left to the next slot, a silence inside this one would go
  // unnoticed or end its piece late, by as much as the block is long.
  switch (st.nState) {
    case 2:
      if (st.nSilentRun == 0) {
        // The leading silence is held to the switch time wherever the sound
        // begins: the frames beyond it go here as they would have gone at
        // the end of a silent slot, so what is kept does not depend on
        // where the blocks end.
        if (silent_before + sound_at > s.nModeSwitchTime) {
          Message("\n分割モードを 1 から 2 に切り替えました\n");
          const uint32_t keep =
              silent_before < s.nModeSwitchTime ? s.nModeSwitchTime - silent_before : 0;
          DropFrames(channels, channel_count, base, n, keep, sound_at - keep, slot_frames, dropped);
          sound_at = keep;
        }
        st.nState = 1;
        st.nSkip = s.nSuspendTime;
        if (sound_at < *slot_frames) {
          ScanForSplit(st, channels, channel_count, slot_frames, k, base, switch_marks, s, sound_at);
        }
      } else if (st.nSilentRun > s.nModeSwitchTime) {
        Message("\n分割モードを 1 から 2 に切り替えました\n");
        const uint32_t beyond = st.nSilentRun - s.nModeSwitchTime;
        *slot_frames = beyond < n ? n - beyond : 0;
        ClearDropped(channels, channel_count, base, *slot_frames, n);
        st.nState = 3;
      }
      break;
    case 3:
    case 4:
      if (st.nSilentRun != 0) {
        *slot_frames = 0;
        ClearDropped(channels, channel_count, base, 0, n);
      } else {
        DropFrames(channels, channel_count, base, n, 0, sound_at, slot_frames, dropped);
        if (st.nState == 3) {
          st.nState = 1;
          st.nSkip = s.nSuspendTime;
          st.nSilentRun = 0;
          if (*slot_frames > 0) {
            ScanForSplit(st, channels, channel_count, slot_frames, k, base, switch_marks, s, 0);
          }
        } else {
          st.nState = 0;
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace sondrix
