#include "engine/write_behind.h"

#include <functional>
#include <vector>

#include "engine/background_worker.h"
#include "output/child_process.h"
#include "output/output_sink.h"
#include "settings/stage_table.h"

namespace sondrix {
namespace {

struct WriteBehind {
  BackgroundWorker worker;
  std::function<void()> job;
  std::vector<uint8_t> spare;  // -buf + 1024 bytes, the other output buffer
  FileHandle out = kNoFile;
  const uint8_t* data = nullptr;
  uint32_t bytes = 0;
  bool enabled = false;
  bool use_spare = false;  // the buffer the next block is converted into
  bool posted = false;     // a write is out and its result not yet taken
  bool ok = true;
  bool progress = false;  // the progress line of the posted block is due
};
WriteBehind g_behind;

// Only where nothing but progress lines and a read failure can come between
// two writes: a plain file output. A pipe, standard output and the sound
// device report on their own or time their writes; splits, the silence
// modes and the recorder stop switch files between blocks; the mixing
// file's reads report too. And only for blocks worth a thread.
bool CanWriteBehind(const RunSettings& s) {
  return !s.bWaveOut && !s.bStdout && !s.bPipeOut && !AnyStageOn(s, &StageInfo::ends_files) &&
         !AnyStageOn(s, &StageInfo::reads_between_writes) && WorthHandingOver(s.nBufferSize);
}

}  // namespace

void StartWriteBehind(const RunSettings& s, size_t bytes) {
  WriteBehind& w = g_behind;
  w.posted = w.progress = w.use_spare = false;
  w.ok = true;
  w.enabled = CanWriteBehind(s) && w.worker.Start();
  if (!w.enabled) return;
  w.spare.assign(bytes, 0);
  w.job = [] {
    uint32_t written = 0;
    g_behind.ok = WriteBlock(g_behind.out, g_behind.data, g_behind.bytes, written, false, false,
                             g_Child);
  };
}

bool WriteBehindOn() { return g_behind.enabled; }

uint8_t* WriteBehindBuffer(uint8_t* own) {
  return g_behind.enabled && g_behind.use_spare ? g_behind.spare.data() : own;
}

void PostWrite(FileHandle out, const uint8_t* data, uint32_t bytes) {
  WriteBehind& w = g_behind;
  w.out = out;
  w.data = data;
  w.bytes = bytes;
  w.posted = true;
  w.use_spare = !w.use_spare;
  w.worker.Post(&w.job);
}

bool WriteIsOut() { return g_behind.posted; }

bool TakeWriteResult(bool& progress_due) {
  WriteBehind& w = g_behind;
  progress_due = false;
  if (!w.posted) return true;
  w.worker.Finish();
  w.posted = false;
  if (!w.ok) return false;
  progress_due = w.progress;
  w.progress = false;
  return true;
}

bool HoldProgressLine() {
  if (!g_behind.posted) return false;
  g_behind.progress = true;
  return true;
}

void DropHeldProgressLine() { g_behind.progress = false; }

}  // namespace sondrix
