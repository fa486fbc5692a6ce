#include "wav/unfinished_output.h"

#include <atomic>
#include <mutex>

#include "platform/message.h"
#include "wav/wave_finish.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

// Never destroyed: the interrupt handler keeps it locked until the process
// has ended.
std::mutex& Lock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// The handle is read without the lock by the writers, to see whether their
// output is the guarded one; the rest only under the lock.
std::atomic<FileHandle> g_file{kNoFile};
WavFormat g_format;
std::string g_in_place;  // the file an in-place pass is rewriting

// Header for the whole frames behind the header area, the file cut to them
// (and an odd chunk's pad byte). Not a disk file (a device): nothing can be
// mended.
void SalvageLocked(FileHandle file) {
  if (file == kNoFile) return;
  const int64_t size = OpenFileSize(file);
  if (size < 0) return;
  const uint32_t header = WaveHeaderSize(g_format);
  uint64_t data = size > header ? static_cast<uint64_t>(size) - header : 0;
  if (data > kMaxWavData) data = kMaxWavData;
  const uint32_t align = g_format.nBlockAlign ? g_format.nBlockAlign : 1;
  data -= data % align;
  const int64_t end = static_cast<int64_t>(header + data);
  TruncateFile(file, end);
  // Written here, not through WriteDataPad: the lock is held already.
  const uint8_t pad = 0;
  if ((data & 1u) && SeekFile(file, end, SeekFrom::kStart) == end) WriteAll(file, &pad, 1);
  WriteWaveHeader(file, g_format, static_cast<uint32_t>(data));
}

void ReportPartlyProcessed(const std::string& name) {
  Message("\nファイル %s は途中までしか処理されていません\n", name.c_str());
}

}  // namespace

void GuardOutputFile(FileHandle out, const WavFormat& format) {
  std::lock_guard<std::mutex> hold(Lock());
  g_format = format;
  g_file.store(out);
}

bool FinishGuardedFile(FileHandle out, const WavFormat& format, uint32_t data_size) {
  OutputWriteLock hold(out);
  const bool ok = WriteWaveHeader(out, format, data_size);
  if (g_file.load() == out) g_file.store(kNoFile);
  return ok;
}

void SalvageOutputFile() {
  std::lock_guard<std::mutex> hold(Lock());
  SalvageLocked(g_file.exchange(kNoFile));
}

OutputWriteLock::OutputWriteLock(FileHandle out)
    : locked_(out != kNoFile && out == g_file.load()) {
  if (locked_) Lock().lock();
}

OutputWriteLock::~OutputWriteLock() {
  if (locked_) Lock().unlock();
}

void BeginInPlacePass(const std::string& name) {
  std::lock_guard<std::mutex> hold(Lock());
  g_in_place = name;
}

void EndInPlacePass(bool completed) {
  std::lock_guard<std::mutex> hold(Lock());
  if (!completed && !g_in_place.empty()) ReportPartlyProcessed(g_in_place);
  g_in_place.clear();
}

void FinishOutputsOnInterrupt() {
  // Taken for good, and the file stays guarded: a write that comes after
  // waits for the end of the process.
  Lock().lock();
  SalvageLocked(g_file.load());
  if (!g_in_place.empty()) ReportPartlyProcessed(g_in_place);
}

}  // namespace sondrix
