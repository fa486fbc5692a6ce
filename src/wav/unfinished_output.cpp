#include "wav/unfinished_output.h"

#include <atomic>
#include <mutex>

#include "platform/message.h"
#include "platform/replace_file.h"
#include "wav/rf64_promotion.h"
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
WaveMetadata g_meta;  // the chunks of its header
std::string g_in_place;  // the file an in-place pass is rewriting

// A file output under its temporary name, until it takes its final one.
struct Replacement {
  bool waiting = false;
  FileHandle file = kNoFile;  // until its header is written
  std::string temp, target, name;
};
Replacement g_replacement;

struct HeldLock {
  std::string name;
  FileHandle file = kNoFile;
};
HeldLock g_lock;

// Header for the whole frames behind the header area, the file cut to them
// (and an odd chunk's pad byte); past 4 GB with no room reserved the file
// becomes RF64. Not a disk file (a device): nothing can be mended. The data
// bytes kept; -1 when nothing could be mended. name: the output's, for the
// report.
int64_t SalvageLocked(FileHandle file, const std::string& name) {
  if (file == kNoFile) return -1;
  const int64_t size = OpenFileSize(file);
  if (size < 0) return -1;
  const uint32_t header = WaveHeaderSize(g_format, &g_meta);
  uint64_t data = size > header ? static_cast<uint64_t>(size) - header : 0;
  const uint32_t align = g_format.nBlockAlign ? g_format.nBlockAlign : 1;
  data -= data % align;
  if (!g_meta.bRf64Room && PassesRiffLimit(g_format, data, &g_meta)) {
    std::string reason;
    switch (PromoteToRf64(file, g_format, g_meta, data, &reason)) {
      case Rf64Promotion::kPromoted:
        ReportBecameRf64(name);
        return static_cast<int64_t>(data);
      case Rf64Promotion::kKeptBelow:
        ReportKeptBelowRf64(name, reason);
        return static_cast<int64_t>(LargestRiffData(g_format, &g_meta));
      case Rf64Promotion::kFailed:
        // Moved in part: kept, never removed as empty.
        return static_cast<int64_t>(data);
    }
  }
  if (!CloseWaveFile(file, g_format, g_meta, data)) return -1;
  return static_cast<int64_t>(data);
}

bool MoveToFinalName(Replacement& r) {
  r.waiting = false;
  if (MoveFile(r.temp, r.target)) return true;
  Error("\nファイル %s を作成出来ません(出力は %s に残っています)\n", r.name.c_str(), r.temp.c_str());
  return false;
}

// A waiting output cut short: mended, it takes its name; with no frame (or
// not even a header) it is removed and the file of that name stays.
// keep_guard: on an interrupt the file stays guarded, so a write that comes
// after still waits for the lock (for the end of the process).
void SettleLocked(bool keep_guard) {
  Replacement& r = g_replacement;
  if (!r.waiting) return;
  if (r.file != kNoFile) {
    // Not guarded: a text dump keeps what it has, an output not yet begun
    // has nothing.
    const bool guarded = r.file == g_file.load();
    const int64_t data = guarded ? SalvageLocked(r.file, r.name) : OpenFileSize(r.file);
    if (guarded && !keep_guard) g_file.store(kNoFile);
    r.file = kNoFile;
    if (data <= 0) {
      r.waiting = false;
      DeleteFile(r.temp);
      Message("\nファイル %s にはフレームが1つも書かれなかったため、作成しませんでした\n", r.name.c_str());
      return;
    }
  }
  MoveToFinalName(r);
}

void ReleaseLockLocked() {
  UnlockName(g_lock.name, g_lock.file);
  g_lock = HeldLock();
}

void ReportPartlyProcessed(const std::string& name) {
  Warning("\nファイル %s は途中までしか処理されていません\n", name.c_str());
}

}  // namespace

FileHandle CreateOutputFile(const std::string& name) {
  if (WrittenInPlace(name)) return OpenFile(name, OpenMode::kCreate);
  // Created under the lock: an interrupt finds it either not yet made or
  // known, never a file nobody will settle.
  std::lock_guard<std::mutex> hold(Lock());
  Replacement r;
  r.name = name;
  r.file = CreateReplacement(name, r.target, r.temp);
  if (r.file == kNoFile) return kNoFile;
  r.waiting = true;
  g_replacement = r;
  return r.file;
}

std::string WorkingName(const std::string& name) {
  std::lock_guard<std::mutex> hold(Lock());
  return g_replacement.waiting && g_replacement.name == name ? g_replacement.temp : name;
}

bool ReplaceWithFinishedOutput() {
  std::lock_guard<std::mutex> hold(Lock());
  if (!g_replacement.waiting) return true;
  g_replacement.file = kNoFile;
  return MoveToFinalName(g_replacement);
}

bool DiscardFinishedOutput() {
  std::lock_guard<std::mutex> hold(Lock());
  if (!g_replacement.waiting) return false;
  g_replacement.waiting = false;
  g_replacement.file = kNoFile;
  if (!DeleteFile(g_replacement.temp))
    Message("ファイル %s を削除出来ません\n", g_replacement.temp.c_str());
  return true;
}

void HoldNameLock(const std::string& name, FileHandle lock) {
  std::lock_guard<std::mutex> hold(Lock());
  g_lock.name = name;
  g_lock.file = lock;
}

void ReleaseNameLock() {
  std::lock_guard<std::mutex> hold(Lock());
  ReleaseLockLocked();
}

void GuardOutputFile(FileHandle out, const WavFormat& format, const WaveMetadata* meta) {
  std::lock_guard<std::mutex> hold(Lock());
  g_format = format;
  g_meta = meta ? *meta : WaveMetadata();
  g_file.store(out);
}

WaveFinish FinishGuardedFile(FileHandle out, const WavFormat& format, uint64_t data_size,
                             const WaveMetadata* meta) {
  OutputWriteLock hold(out);
  const WaveMetadata header = meta ? *meta : WaveMetadata();
  WaveFinish finish;
  // A disk file whose length was not known before gets room for the 64-bit
  // sizes only now; a device keeps the clamped sizes.
  if (!header.bRf64Room && PassesRiffLimit(format, data_size, &header) && OpenFileSize(out) >= 0) {
    switch (PromoteToRf64(out, format, header, data_size, &finish.reason)) {
      case Rf64Promotion::kPromoted:
        finish.kind = WaveFinish::kBecameRf64;
        break;
      case Rf64Promotion::kKeptBelow:
        finish.kind = WaveFinish::kKeptBelow;
        break;
      case Rf64Promotion::kFailed:
        finish.kind = WaveFinish::kFailed;
        break;
    }
  } else if (!WriteWaveHeader(out, format, data_size, &header)) {
    finish.kind = WaveFinish::kFailed;
  }
  if (g_file.load() == out) {
    g_file.store(kNoFile);
    // Finished: a failure from here on still lets it take its name. A file
    // cut below 4 GB is finished too, with the frames it could keep.
    if (finish.kind != WaveFinish::kFailed && g_replacement.file == out) g_replacement.file = kNoFile;
  }
  return finish;
}

void SalvageOutputFile() {
  std::lock_guard<std::mutex> hold(Lock());
  if (g_replacement.waiting) {
    SettleLocked(false);
  } else {
    SalvageLocked(g_file.exchange(kNoFile), std::string());
  }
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
  if (g_replacement.waiting) {
    SettleLocked(true);
  } else {
    SalvageLocked(g_file.load(), std::string());
  }
  if (!g_in_place.empty()) ReportPartlyProcessed(g_in_place);
  ReleaseLockLocked();
}

}  // namespace sondrix
