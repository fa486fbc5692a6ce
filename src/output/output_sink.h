// Output sinks: a file, standard output or a pipe into an encoder, and the
// in-place rewrite of a finished file. Every write of an output goes through
// these (they hold the OutputWriteLock of unfinished_output.h), whatever thread
// writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output/child_process.h"
#include "platform/file.h"
#include "wav/wav_format.h"

namespace sondrix {

// What a run opens: the input (when open_read) and the output.
struct OpenRequest {
  std::string in_name;
  std::string out_name;  // empty for none (an in-place rewrite)
  bool open_read = true;
  bool overwrite = false;     // rewrite the input in place: one read-write handle
  bool in_is_stdin = false;
  bool out_not_file = false;  // standard output, or with pipe the pipe child
  bool pipe = false;          // a new pipe child from pipe_args, its stdin the stream
  std::vector<std::string> pipe_args;
  uint32_t pipe_buffer_size = 0;
};

// Opens what request asks for into in and out (a pipe child into child).
// False, with the message printed; nothing opened here stays open then (in
// and out are kNoFile).
[[nodiscard]] bool OpenStreams(const OpenRequest& request, FileHandle& in, FileHandle& out,
                               ChildProcess& child);

// Writes count bytes (all of them; short writes and interruptions are
// retried). rewind first moves back by count bytes, over the block read just
// before. With pipe, a pipe child that has ended is noticed before writing.
// False, with the message printed, when the child is gone or the write fails.
bool WriteBlock(FileHandle out, const void* data, uint32_t count, uint32_t& written, bool rewind,
                bool pipe, const ChildProcess& child);

// Where in a buffer to put a block that is to be written at `position` of
// the output: at the same offset within a cache line as the position, at
// most 63 bytes in. The system copies such a write into the file cache
// markedly faster (measured here: twice as fast as at some other offsets).
// Only the speed depends on it.
uint8_t* WriteAligned(uint8_t* buffer, uint64_t position);

// Copies count bytes of a file straight into an output file without passing
// them through memory, when the system can. kUnsupported: nothing was moved,
// copy through a buffer instead; kFailed: the message is printed.
enum class KernelCopy { kCopied, kUnsupported, kFailed };
KernelCopy CopyFileBlock(FileHandle in, FileHandle out, uint32_t count, uint32_t& moved);

// The kernel copies whole file-cache pages fast. Where the input and output
// positions lie at different offsets within a page it is slower than a copy
// through a buffer (measured here: 1.5 times the time), so such a block goes
// through memory. Only the speed depends on it.
constexpr uint32_t kKernelCopyPage = 4096;
inline bool KernelCopyAligned(uint64_t in_position, uint64_t out_position) {
  return in_position % kKernelCopyPage == out_position % kKernelCopyPage;
}

// The largest whole number of frames of `align` bytes, at most `most` bytes,
// that is also whole pages, so that every chunk after the first keeps the
// page offsets of the first; `most` rounded down to frames where no such
// count fits.
inline uint32_t KernelCopyChunk(uint32_t most, uint32_t align) {
  uint64_t step = kKernelCopyPage;
  while (step % align != 0) step += kKernelCopyPage;
  if (most >= step) return static_cast<uint32_t>(most - most % step);
  return most - most % align;
}

// Takes back the last count bytes written to a file output (cuts the file
// there). False, with the message printed, when it cannot.
bool DropWrittenBytes(FileHandle out, uint32_t count);

// The -addspc silence: prints the seconds and writes count bytes of the zero
// level. False, with the message printed, when the write fails.
bool WriteSilence(FileHandle out, uint32_t count, const WavFormat& format);

}  // namespace sondrix
