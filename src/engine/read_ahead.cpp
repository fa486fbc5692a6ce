#include "engine/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "engine/background_worker.h"
#include "wav/input_source.h"

namespace sondrix {
namespace {

struct ReadAhead {
  BackgroundWorker worker;
  std::function<void()> job;
  std::vector<uint8_t> buffer;  // the bytes read ahead, [from, to)
  FileHandle in = kNoFile;
  uint32_t asked = 0;           // bytes the read out was to bring
  uint32_t from = 0;
  uint32_t to = 0;
  bool enabled = false;
  bool posted = false;          // a read is out, its result not yet taken
  bool failed = false;          // the input failed after byte `to`
  bool ended = false;           // a read met the end of the input: none ahead
  std::string error;
};
ReadAhead g_ahead;

// The result of the read out, once.
void TakeResult() {
  ReadAhead& r = g_ahead;
  if (!r.posted) return;
  r.worker.Finish();
  r.posted = false;
}

void Post(FileHandle in, uint64_t count) {
  ReadAhead& r = g_ahead;
  r.in = in;
  r.asked = static_cast<uint32_t>(std::min<uint64_t>(count, r.buffer.size()));
  r.from = r.to = 0;
  r.posted = true;
  r.worker.Post(&r.job);
}

}  // namespace

void StartReadAhead(const RunSettings& s, FileHandle in, size_t bytes) {
  ReadAhead& r = g_ahead;
  TakeResult();
  r.failed = r.ended = false;
  r.from = r.to = 0;
  r.enabled = !s.bStdin && !s.bNoSignal && !s.bEndless && OpenFileSize(in) >= 0 &&
              WorthHandingOver(s.nBufferSize) && r.worker.Start();
  if (!r.enabled) return;
  r.buffer.assign(bytes, 0);
  r.job = [] {
    ReadAhead& a = g_ahead;
    uint32_t got = 0;
    a.failed = !ReadBlockQuietly(a.in, a.buffer.data(), a.asked, got, a.error, true);
    a.ended = !a.failed && got < a.asked;
    a.to = got;
  };
}

bool ReadAheadInto(FileHandle in, std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count,
                   uint32_t& got, std::string& error, uint64_t then) {
  ReadAhead& r = g_ahead;
  if (!r.enabled) return ReadBlockQuietly(in, buffer.data() + offset, count, got, error, true);
  TakeResult();
  const uint32_t held = r.to - r.from;
  got = 0;
  if (offset == 0 && r.from == 0 && held == count && !r.failed && buffer.size() == r.buffer.size()) {
    buffer.swap(r.buffer);  // the fill asked for just what was read
    got = count;
    r.from = r.to = 0;
  } else {
    got = std::min(held, count);
    if (got > 0) std::memcpy(buffer.data() + offset, r.buffer.data() + r.from, got);
    r.from += got;
    if (got < count) {
      // Past what was read ahead: the failure it met, or more of the input
      // (also where it met the end: a file may have grown since).
      if (r.failed) {
        error = r.error;
        r.failed = false;
        return false;
      }
      uint32_t more = 0;
      const bool ok = ReadBlockQuietly(in, buffer.data() + offset + got, count - got, more, error, true);
      got += more;
      if (!ok) return false;
      r.ended = got < count;
    }
  }
  // The next fill's bytes, while this one is worked on.
  if (r.from == r.to && !r.ended && !r.failed && then > 0) Post(in, then);
  return true;
}

void DropReadAhead() {
  ReadAhead& r = g_ahead;
  TakeResult();
  r.from = r.to = 0;
  r.failed = r.ended = false;
}

}  // namespace sondrix
