// The output file a run is writing and the finished file an in-place pass is
// rewriting, known to the failure paths and to the interrupt handler: a run
// that ends early leaves the file it was writing a valid WAV file of the
// whole frames written so far, and names a file it left partly processed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "wav/wav_format.h"
#include "wav/wave_finish.h"

namespace sondrix {

// Creates a file output. A regular file (or a new name) is written under a
// temporary name beside the file its name leads to and replaces that file
// only when it is finished (ReplaceWithFinishedOutput) or, after a failure or
// an interrupt, mended; a FIFO or a device is opened under its own name.
// Known to the interrupt from its creation on (one at a time). kNoFile when
// it cannot be created.
FileHandle CreateOutputFile(const std::string& name);

// The name a file output is reached by until it replaces its final name:
// its temporary name while it waits, the name itself otherwise.
std::string WorkingName(const std::string& name);

// The finished output (header written, passes done) is moved over its
// final name. False, with the message printed, when the move fails.
bool ReplaceWithFinishedOutput();

// The finished output is not wanted after all: removed under its temporary
// name, the file of its name stays. False when no output was waiting.
bool DiscardFinishedOutput();

// The lock an in-place run holds on its name, let go (and its file
// removed) when the run ends, also by an interrupt.
void HoldNameLock(const std::string& name, FileHandle lock);
void ReleaseNameLock();

// From the start of a file output to its final header (one at a time).
void GuardOutputFile(FileHandle out, const WavFormat& format, const WaveMetadata* meta = nullptr);

// The final header of the guarded file, announcing data_size bytes (past
// 4 GB with no room reserved the file becomes RF64 first), and the end of
// its guard.
WaveFinish FinishGuardedFile(FileHandle out, const WavFormat& format, uint64_t data_size,
                             const WaveMetadata* meta = nullptr);

// After a failure: the guarded file (if any) gets the header for the whole
// frames it holds and is cut to them; the guard ends. An output waiting for
// its final name then takes it; one with no frame is removed instead (the
// file of that name is kept) and named.
void SalvageOutputFile();

// Held around every write of an output. For the guarded file it keeps the
// interrupt handler from mending the file in the middle of a write, and a
// write from starting after it has.
class OutputWriteLock {
 public:
  explicit OutputWriteLock(FileHandle out);
  ~OutputWriteLock();
  OutputWriteLock(const OutputWriteLock&) = delete;
  OutputWriteLock& operator=(const OutputWriteLock&) = delete;

 private:
  bool locked_;
};

// An in-place pass (normalising, fading) over a finished file. Ended with
// completed false, it says that the file was left partly processed.
void BeginInPlacePass(const std::string& name);
void EndInPlacePass(bool completed);

// On an interrupt, on the handler's thread: waits for a write in progress,
// salvages the guarded file, moves it to its name and names a file left
// partly processed. No output is written after it: the process is about to
// end.
void FinishOutputsOnInterrupt();

}  // namespace sondrix
