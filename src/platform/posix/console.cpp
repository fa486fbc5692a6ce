#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace sondrix {

int ReadStdinByte() {
  unsigned char c = 0;
  for (;;) {
    ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return -1;
  }
}

}  // namespace sondrix
