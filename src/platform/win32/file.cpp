#include "platform/file.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/win32_headers.h"

namespace sondrix {
namespace {

thread_local bool t_broken_pipe = false;

// Audio goes through stdin and stdout: the C runtime must never translate
// line ends on them (this layer writes with WriteFile, but a library may use
// the C streams).
struct BinaryStdio {
  BinaryStdio() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
  }
};
const BinaryStdio g_binary_stdio;

// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kMaxChunk = 1u << 30;

// The end of a pipe's input is reported as an error on Win32.
bool IsEndOfInput(DWORD err) { return err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF; }

bool Attributes(const std::string& name, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return ::GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data) != 0;
}

}  // namespace

FileHandle OpenFile(const std::string& name, OpenMode mode) {
  DWORD access = 0, disposition = 0;
  switch (mode) {
    case OpenMode::kRead: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case OpenMode::kCreate: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    case OpenMode::kReadWrite: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_EXISTING; break;
  }
  // No sharing; not inheritable, so no child holds our files.
  HANDLE h = ::CreateFileA(name.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  return h == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(h);
}

FileHandle OpenDiscard() {
  HANDLE h = ::CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? kNoFile : FromHandle(h);
}

void CloseFile(FileHandle file) {
  if (file != kNoFile && file != 0) ::CloseHandle(ToHandle(file));
}

FileHandle StdinHandle() { return FromHandle(::GetStdHandle(STD_INPUT_HANDLE)); }
FileHandle StdoutHandle() { return FromHandle(::GetStdHandle(STD_OUTPUT_HANDLE)); }

// Win32 handles are not reused small numbers: a file opened later never
// takes the place of a missing standard stream, whose reads and writes fail.
void HoldClosedStandardStreams() {}

int64_t ReadFull(FileHandle file, void* data, size_t size) {
  size_t done = 0;
  char* p = static_cast<char*>(data);
  while (done < size) {
    size_t want = size - done < kMaxChunk ? size - done : kMaxChunk;
    DWORD got = 0;
    if (!::ReadFile(ToHandle(file), p + done, static_cast<DWORD>(want), &got, nullptr)) {
      if (IsEndOfInput(::GetLastError())) break;
      return -1;
    }
    if (got == 0) break;
    done += got;
  }
  return static_cast<int64_t>(done);
}

int64_t ReadSome(FileHandle file, void* data, size_t size) {
  size_t want = size < kMaxChunk ? size : kMaxChunk;
  DWORD got = 0;
  if (!::ReadFile(ToHandle(file), data, static_cast<DWORD>(want), &got, nullptr)) {
    return IsEndOfInput(::GetLastError()) ? 0 : -1;
  }
  return got;
}

bool WriteAll(FileHandle file, const void* data, size_t size) {
  t_broken_pipe = false;
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    size_t want = size < kMaxChunk ? size : kMaxChunk;
    DWORD put = 0;
    if (!::WriteFile(ToHandle(file), p, static_cast<DWORD>(want), &put, nullptr)) {
      DWORD err = ::GetLastError();
      t_broken_pipe = err == ERROR_BROKEN_PIPE || err == ERROR_NO_DATA;
      return false;
    }
    if (put == 0) return false;
    p += put;
    size -= put;
  }
  return true;
}

bool LastWriteBrokePipe() { return t_broken_pipe; }

// No system call copies between two open handles at their positions: the
// caller copies through memory.
int64_t CopyFileRange(FileHandle, FileHandle, size_t) { return -1; }

int64_t SeekFile(FileHandle file, int64_t offset, SeekFrom from) {
  if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK) return -1;
  DWORD method = from == SeekFrom::kStart ? FILE_BEGIN : from == SeekFrom::kCurrent ? FILE_CURRENT : FILE_END;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!::SetFilePointerEx(ToHandle(file), distance, &position, method)) return -1;
  return position.QuadPart;
}

bool IsPipe(FileHandle file) { return ::GetFileType(ToHandle(file)) == FILE_TYPE_PIPE; }

int64_t OpenFileSize(FileHandle file) {
  if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK) return -1;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(ToHandle(file), &size)) return -1;
  return size.QuadPart;
}

// SetEndOfFile cuts at the position: move there and back again.
bool TruncateFile(FileHandle file, int64_t size) {
  HANDLE h = ToHandle(file);
  LARGE_INTEGER zero, here, target;
  zero.QuadPart = 0;
  target.QuadPart = size;
  if (!::SetFilePointerEx(h, zero, &here, FILE_CURRENT)) return false;
  if (!::SetFilePointerEx(h, target, nullptr, FILE_BEGIN)) return false;
  const bool ok = ::SetEndOfFile(h) != 0;
  ::SetFilePointerEx(h, here, nullptr, FILE_BEGIN);
  return ok;
}

// Win32 handles are not reused small numbers: closing is letting go.
void DetachHandle(FileHandle file) { CloseFile(file); }

bool DeleteFile(const std::string& name) { return ::DeleteFileA(name.c_str()) != 0; }

bool MoveFile(const std::string& from, const std::string& to) {
  return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool FileExists(const std::string& name) {
  return ::GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int64_t FileSizeByName(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(name, data)) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool IdentifyFile(const std::string& name, FileId& id) {
  // No access asked for: this works while the file is open without sharing.
  HANDLE h = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = ::GetFileInformationByHandle(h, &info);
  ::CloseHandle(h);
  if (!ok) return false;
  id.device = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool IdentifyOpenFile(FileHandle file, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileType(ToHandle(file)) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(ToHandle(file), &info)) {
    return false;
  }
  id.device = info.dwVolumeSerialNumber;
  id.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

uint64_t FreeDiskSpace(const std::string& path) {
  // The root of the path's drive; a path without a drive means the current one.
  std::string root = path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) + "\\" : "\\";
  UINT type = ::GetDriveTypeA(root.c_str());
  if (type == DRIVE_UNKNOWN || type == DRIVE_NO_ROOT_DIR) return 0;
  using FreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
  HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
  auto ex = kernel ? reinterpret_cast<FreeSpaceEx>(
                         reinterpret_cast<void*>(::GetProcAddress(kernel, "GetDiskFreeSpaceExA")))
                   : nullptr;
  if (ex) {
    ULARGE_INTEGER caller, total, free_all;
    if (!ex(root.c_str(), &caller, &total, &free_all)) return 0;
    return caller.QuadPart;
  }
  DWORD sectors = 0, bytes = 0, free_clusters = 0, clusters = 0;
  if (!::GetDiskFreeSpaceA(root.c_str(), &sectors, &bytes, &free_clusters, &clusters)) return 0;
  return static_cast<uint32_t>(sectors * bytes * free_clusters);
}

std::string CurrentDirectory() {
  DWORD n = ::GetCurrentDirectoryA(0, nullptr);
  if (n == 0) return ".";
  std::vector<char> buf(n + 1);
  n = ::GetCurrentDirectoryA(static_cast<DWORD>(buf.size()), buf.data());
  if (n == 0 || n >= buf.size()) return ".";
  std::string dir(buf.data(), n);
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) dir.pop_back();  // "C:\"
  return dir;
}

std::string ExecutablePath() {
  std::vector<char> buf(MAX_PATH + 1);
  for (;;) {
    DWORD n = ::GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return "";
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

bool ReadInheritedText(uint32_t handle, size_t max_chars, std::string& text) {
  HANDLE mapping = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle));
  void* view = ::MapViewOfFileEx(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0, nullptr);
  if (!view) return false;
  // The text need not be terminated inside the view: never read past it.
  MEMORY_BASIC_INFORMATION info;
  size_t view_size = ::VirtualQuery(view, &info, sizeof info) ? info.RegionSize : 0;
  size_t limit = view_size < max_chars ? view_size : max_chars;
  const char* p = static_cast<const char*>(view);
  text.assign(p, ::strnlen(p, limit));
  ::UnmapViewOfFile(view);
  ::CloseHandle(mapping);
  return true;
}

}  // namespace sondrix
