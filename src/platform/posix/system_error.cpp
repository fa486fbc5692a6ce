#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

namespace sondrix {

std::string LastSystemErrorText() {
  int err = errno;
  if (err == 0) return "unknown error";
  char buf[256];
  // GNU strerror_r returns the text (which may not be buf).
  const char* text = strerror_r(err, buf, sizeof buf);
  return text ? text : "unknown error";
}

}  // namespace sondrix
