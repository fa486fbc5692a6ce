/*
 * Reads rather than seeks, since standard input can be a pipe; short reads just take more rounds,
 * and a zero count succeeds without reading.
 */
#include "wav/skip_stdin.h"

#include <algorithm>

#include "platform/file.h"

namespace sondrix {

bool SkipStdin(uint32_t count) {
  char scratch[256];
  uint32_t done = 0;
  while (done < count) {
    uint32_t chunk = std::min<uint32_t>(sizeof scratch, count - done);
    int64_t got = ReadSome(StdinHandle(), scratch, chunk);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

}  // namespace sondrix
