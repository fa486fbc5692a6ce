// Reading ahead: while a block is worked on and written, a worker thread
// reads the input bytes that follow, so the next fill finds them in memory.
// The bytes come out in the order of the input whatever sizes the fills ask
// for: a fill that asks for what was read ahead takes the whole buffer (a
// swap, no copy); any other takes what it needs of them and reads on itself.
// A read failure is told when the fill that meets it is taken, as if that
// fill had read it. Only for a regular file: a pipe or a terminal may not
// hold the bytes yet, and what it gives beyond a fill must stay unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "settings/run_settings.h"

namespace sondrix {

// Sets up the run's reading ahead where it can be used (a regular file,
// not endless: a file that still grows is read as it is when each fill
// asks; a fill that finds less ahead than it asks for reads on itself) and
// blocks worth a thread, with a buffer of the given size.
void StartReadAhead(const RunSettings& s, FileHandle in, size_t bytes);

// Fills buffer from offset with count bytes of the input, as ReadBlockQuietly
// would until an interrupt (got short only at the input's end or once an
// interrupt has stopped it; false with error on a failure,
// got then holding what arrived before it). `then` is how many bytes the
// next fill will want at most: that many are read ahead (none for 0).
bool ReadAheadInto(FileHandle in, std::vector<uint8_t>& buffer, uint32_t offset, uint32_t count,
                   uint32_t& got, std::string& error, uint64_t then);

// Waits for a read that is out and forgets what was read ahead: before the
// input is moved (a seek), and when the segment or the run ends.
void DropReadAhead();

}  // namespace sondrix
