// Writing behind: a block goes out on a worker thread while the next one is
// read and worked on, from a second output buffer, in order, one write at a
// time, through WriteBlock (and so under the guarded file's lock). Its result
// is taken before anything else is written or said: the next write, the
// progress line of the block (held until then) and a read failure wait for
// it, so a failed write still ends the run with its own message first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "settings/run_settings.h"

namespace sondrix {

// Sets up the run's writing behind where it can be used (see the .cpp),
// with a second buffer of the given size.
void StartWriteBehind(const RunSettings& s, size_t bytes);

// Whether this run writes behind.
bool WriteBehindOn();

// The buffer the next block is converted into: own, or the second buffer.
uint8_t* WriteBehindBuffer(uint8_t* own);

// Hands the bytes to the worker; they must stay until the result is taken.
void PostWrite(FileHandle out, const uint8_t* data, uint32_t bytes);

// Whether a write is out whose result has not been taken.
bool WriteIsOut();

// Waits for the write out (if any); false when it failed. progress_due tells
// whether the progress line held for it is to be shown now.
bool TakeWriteResult(bool& progress_due);

// With a write out, holds the block's progress line until its result is
// taken and returns true; false when the line can be shown at once.
bool HoldProgressLine();

// Forgets a held progress line (the segment ended early).
void DropHeldProgressLine();

}  // namespace sondrix
