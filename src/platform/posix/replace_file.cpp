#include "platform/replace_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/process.h"

namespace sondrix {
namespace {

std::string DirectoryPart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a chain of symbolic links ends at; the last name itself when it
// is no link (or the chain is broken or endless: the file is then created
// where the name says, as opening it would).
std::string FollowLinks(const std::string& name) {
  std::string at = name;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
    const ssize_t n = ::readlink(at.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0) return at;
    const std::string link(buf.data(), static_cast<size_t>(n));
    at = link[0] == '/' ? link : DirectoryPart(at) + link;
  }
  return at;
}

// Read and write: a file that passes 4 GB reads its data back to move it
// up for the RF64 header.
int CreateNew(const std::string& name, mode_t mode) {
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool WrittenInPlace(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

FileHandle CreateReplacement(const std::string& name, std::string& target, std::string& temp) {
  target = FollowLinks(name);
  struct stat old;
  const bool replaces = ::stat(target.c_str(), &old) == 0;
  const std::string tag = "." + std::to_string(OwnProcessId()) + ".";
  for (int n = 0; n < 100; ++n) {
    temp = target + tag + std::to_string(n) + ".tmp";
    int fd = CreateNew(temp, 0666);
    if (fd < 0 && errno == ENAMETOOLONG) {
      // A name at the length limit: a short name in the same directory.
      temp = DirectoryPart(target) + ".sondrix" + tag + std::to_string(n) + ".tmp";
      fd = CreateNew(temp, 0666);
    }
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return kNoFile;
    }
    if (replaces) {
      // The owner first: a change of owner may clear the set-id bits.
      if (::fchown(fd, old.st_uid, old.st_gid) != 0) { /* not ours to give away */ }
      if (::fchmod(fd, old.st_mode & 07777) != 0) { /* keeps the default mode */ }
    }
    return fd;
  }
  return kNoFile;
}

NameLock LockName(const std::string& name, FileHandle& lock) {
  lock = kNoFile;
  const std::string path = name + ".lock";
  // A lock file removed by the run that held it between our open and our
  // lock is no lock: open the new one.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return NameLock::kFailed;
    int r;
    do {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
      const bool busy = errno == EWOULDBLOCK;
      ::close(fd);
      return busy ? NameLock::kBusy : NameLock::kFailed;
    }
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      lock = fd;
      return NameLock::kHeld;
    }
    ::close(fd);
  }
  return NameLock::kBusy;
}

void UnlockName(const std::string& name, FileHandle lock) {
  if (lock == kNoFile) return;
  // Removed while still held, so no one locks the old file after us.
  ::unlink((name + ".lock").c_str());
  ::close(static_cast<int>(lock));
}

}  // namespace sondrix
