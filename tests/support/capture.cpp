/*
 * Points a descriptor at a temporary file and later puts the original back, so that output written
 * below the C++ streams is caught too. The constructor redirects and Stop restores, reads and
 * deletes the file; a separate helper counts open descriptors.
 */
#include "support/capture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace sondrix::test {

FdCapture::FdCapture(int fd) : fd_(fd) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sondrix-capture-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int tmp = mkstemp(buf.data());
  if (tmp < 0) throw std::runtime_error("mkstemp failed");
  path_ = buf.data();
  saved_ = dup(fd_);
  dup2(tmp, fd_);
  close(tmp);
}

FdCapture::~FdCapture() { Stop(); }

std::string FdCapture::Stop() {
  // saved_ doubles as the running flag: a second call, such as the destructor's after an explicit
  // Stop, only returns the kept text.
  if (saved_ >= 0) {
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    std::ifstream f(path_, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    text_ = s.str();
    std::remove(path_.c_str());
  }
  return text_;
}

int OpenDescriptorCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

}  // namespace sondrix::test
