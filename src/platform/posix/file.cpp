#include "platform/file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sondrix {
namespace {

thread_local bool t_broken_pipe = false;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

FileHandle OpenFile(const std::string& name, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead: flags |= O_RDONLY; break;
    case OpenMode::kCreate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case OpenMode::kReadWrite: flags |= O_RDWR; break;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoFile : fd;
}

FileHandle OpenDiscard() {
  int fd;
  do {
    fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kNoFile : fd;
}

void CloseFile(FileHandle file) {
  if (file >= 0) ::close(file);
}

FileHandle StdinHandle() { return 0; }

void HoldClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Opened the other way round: a read of stdin or a write to stdout or
    // stderr fails with EBADF, as on the closed stream.
    const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held == fd) {
      ::fcntl(fd, F_SETFD, 0);  // children get their standard streams too
    } else if (held >= 0) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

FileHandle StdoutHandle() { return 1; }

int64_t ReadFull(FileHandle file, void* data, size_t size) {
  size_t done = 0;
  char* p = static_cast<char*>(data);
  while (done < size) {
    ssize_t n = ::read(file, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

int64_t ReadSome(FileHandle file, void* data, size_t size) {
  for (;;) {
    ssize_t n = ::read(file, data, size);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool WriteAll(FileHandle file, const void* data, size_t size) {
  t_broken_pipe = false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(file, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      t_broken_pipe = (errno == EPIPE);
      return false;
    }
    if (n == 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int64_t CopyFileRange(FileHandle in, FileHandle out, size_t size) {
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size, 0);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF || errno == ETXTBSY || errno == EPERM)
      return -1;
    return -2;
  }
}

bool LastWriteBrokePipe() { return t_broken_pipe; }

int64_t SeekFile(FileHandle file, int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::kStart ? SEEK_SET : from == SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(file, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool IsPipe(FileHandle file) {
  struct stat st;
  if (::fstat(file, &st) != 0) return false;
  return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

int64_t OpenFileSize(FileHandle file) {
  struct stat st;
  if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool TruncateFile(FileHandle file, int64_t size) {
  for (;;) {
    if (::ftruncate(file, static_cast<off_t>(size)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

void DetachHandle(FileHandle file) {
  if (file < 0) return;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup3(null, static_cast<int>(file), O_CLOEXEC);
  ::close(null);
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool MoveFile(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

int64_t FileSizeByName(const std::string& name) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool IdentifyFile(const std::string& name, FileId& id) {
  struct stat st;
  if (::stat(name.c_str(), &st) != 0) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

bool IdentifyOpenFile(FileHandle file, FileId& id) {
  struct stat st;
  if (::fstat(static_cast<int>(file), &st) != 0) return false;
  id.device = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return true;
}

uint64_t FreeDiskSpace(const std::string& path) {
  // The file system the file would be created on: a directory that does not
  // exist (yet) is measured on the nearest one above it that does, as a
  // drive's root is; creating the file then reports the missing directory.
  struct statvfs vs;
  std::string dir = DirectoryOf(path);
  while (::statvfs(dir.c_str(), &vs) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return 0;
    std::string up = DirectoryOf(dir);
    if (up == dir) return 0;
    dir = up;
  }
  return static_cast<uint64_t>(vs.f_bavail) * static_cast<uint64_t>(vs.f_frsize);
}

std::string CurrentDirectory() {
  std::vector<char> buf(PATH_MAX + 1);
  if (!::getcwd(buf.data(), buf.size())) return ".";
  return buf.data();
}

std::string ExecutablePath() {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return "";
  return std::string(buf.data(), static_cast<size_t>(n));
}

bool ReadInheritedText(uint32_t handle, size_t max_chars, std::string& text) {
  // The standard streams are never a hand-over: closing one after reading
  // would give its number to the next file opened, and the messages would
  // land in an output file.
  if (handle <= 2 || handle > static_cast<uint32_t>(INT_MAX)) return false;
  int fd = static_cast<int>(handle);
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  text.clear();
  bool ok = false;
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    size_t size = static_cast<size_t>(st.st_size);
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      const char* p = static_cast<const char*>(view);
      size_t n = ::strnlen(p, size < max_chars ? size : max_chars);
      text.assign(p, n);
      ::munmap(view, size);
      ok = true;
    }
  }
  if (!ok) {
    // Not mappable (a pipe, an empty file): read it from the start instead.
    ::lseek(fd, 0, SEEK_SET);
    std::vector<char> buf(max_chars);
    int64_t n = ReadFull(fd, buf.data(), buf.size());
    if (n >= 0) {
      size_t len = ::strnlen(buf.data(), static_cast<size_t>(n));
      text.assign(buf.data(), len);
      ok = true;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace sondrix
