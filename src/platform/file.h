// Files, standard streams and file-system queries. A handle is an integer
// wide enough for a POSIX descriptor or a Win32 HANDLE; kNoFile means "not
// open" (-1 is INVALID_HANDLE_VALUE there as well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sondrix {

using FileHandle = intptr_t;
constexpr FileHandle kNoFile = -1;

enum class OpenMode {
  kRead,        // existing file, read only
  kCreate,      // create or truncate, write only
  kReadWrite,   // existing file, read and write (in-place rewriting)
};

FileHandle OpenFile(const std::string& name, OpenMode mode);
// An output that takes every write and seek and keeps nothing (the null
// device); kNoFile when there is none.
FileHandle OpenDiscard();
void CloseFile(FileHandle file);

FileHandle StdinHandle();
FileHandle StdoutHandle();

// Started with a standard stream closed, the next file opened would take its
// number, and messages or audio meant for that stream would land in the file.
// A closed 0, 1 or 2 gets a descriptor that fails the same way (reads from
// 0 and writes to 1 and 2 fail), so files never take those numbers.
void HoldClosedStandardStreams();

// Reads up to size bytes, looping over short reads and EINTR until size bytes
// or the end of the input. Returns the bytes read (0 at the end), -1 on error.
int64_t ReadFull(FileHandle file, void* data, size_t size);

// One read call (a pipe delivers what it has); -1 on error.
int64_t ReadSome(FileHandle file, void* data, size_t size);

// Writes all bytes, looping over short writes and EINTR. False on a failure
// (disk full, a dead pipe reader: see LastWriteBrokePipe).
bool WriteAll(FileHandle file, const void* data, size_t size);
bool LastWriteBrokePipe();

// Moves up to size bytes from in's position to out's position inside the
// kernel, advancing both. Returns the bytes moved (0 at the end of in), -1
// when the system cannot do it for these files (copy through memory then),
// -2 on a real failure (see LastSystemErrorText).
int64_t CopyFileRange(FileHandle in, FileHandle out, size_t size);

enum class SeekFrom { kStart, kCurrent, kEnd };
// New position, or -1 when the handle cannot seek (a pipe or a terminal).
int64_t SeekFile(FileHandle file, int64_t offset, SeekFrom from);

// FIFO or socket: the stream cannot be rewound.
bool IsPipe(FileHandle file);

// Size of an open regular file, -1 otherwise.
int64_t OpenFileSize(FileHandle file);

// Cuts (or extends) an open file to size bytes; the position is not moved.
bool TruncateFile(FileHandle file, int64_t size);

// Lets the file behind a handle go while another thread may still hold the
// handle: the handle then leads nowhere (writes go to the null device), and
// its number is not given to another file before the holder closes it.
void DetachHandle(FileHandle file);

bool DeleteFile(const std::string& name);
// Moves from to to in one step, replacing an existing to: never a delete
// first, so at every moment one of the two names holds the file.
bool MoveFile(const std::string& from, const std::string& to);
bool FileExists(const std::string& name);
// Size of a named file (low 32 bits are what the callers use); -1 if absent.
int64_t FileSizeByName(const std::string& name);
// Which file a name leads to (links followed): its device and its number
// there (inode; volume and file index on Windows). False when it is absent.
struct FileId {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const FileId& o) const { return device == o.device && index == o.index; }
  bool operator<(const FileId& o) const {
    return device != o.device ? device < o.device : index < o.index;
  }
};
bool IdentifyFile(const std::string& name, FileId& id);
// The same for an open handle (standard input, say).
bool IdentifyOpenFile(FileHandle file, FileId& id);
// True when both names are the same file (device and inode), e.g. a hard link.
inline bool SameFile(const std::string& a, const std::string& b) {
  FileId x, y;
  return IdentifyFile(a, x) && IdentifyFile(b, y) && x == y;
}

// Bytes free to the caller on the file system that holds path (the directory
// of a file name, or the nearest existing one above it); 0 when it cannot be
// determined.
uint64_t FreeDiskSpace(const std::string& path);

// The directory separator of this platform.
#ifdef _WIN32
constexpr char kPathSeparator = '\\';
constexpr bool kNamesIgnoreCase = true;
#else
constexpr char kPathSeparator = '/';
constexpr bool kNamesIgnoreCase = false;
#endif
std::string CurrentDirectory();   // without a trailing separator
std::string ExecutablePath();     // full path of the running program

// Text handed over by a parent through an inherited descriptor: at most
// max_chars characters up to the first NUL or the end. The descriptor is
// closed afterwards. False when it is not open or cannot be read, and for
// the standard streams (which are left open).
bool ReadInheritedText(uint32_t handle, size_t max_chars, std::string& text);

}  // namespace sondrix
