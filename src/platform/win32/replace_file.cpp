#include "platform/replace_file.h"

#include "platform/process.h"
#include "platform/win32/win32_headers.h"

namespace sondrix {

bool WrittenInPlace(const std::string& name) {
  const DWORD attributes = ::GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return true;
  // Devices (NUL, CON, COM1...) are no disk files.
  HANDLE h = ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const DWORD type = ::GetFileType(h);
  ::CloseHandle(h);
  return type != FILE_TYPE_DISK;
}

FileHandle CreateReplacement(const std::string& name, std::string& target, std::string& temp) {
  target = name;
  const std::string tag = "." + std::to_string(OwnProcessId()) + ".";
  for (int n = 0; n < 100; ++n) {
    temp = target + tag + std::to_string(n) + ".tmp";
    // Shared for deletion only, so the interrupt can move it over its name
    // while it is still open.
    HANDLE h = ::CreateFileA(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return FromHandle(h);
    if (::GetLastError() != ERROR_FILE_EXISTS) return kNoFile;
  }
  return kNoFile;
}

NameLock LockName(const std::string& name, FileHandle& lock) {
  lock = kNoFile;
  // Opened without sharing: a second opener fails while we hold it, and
  // it goes with its last handle.
  HANDLE h = ::CreateFileA((name + ".lock").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = ::GetLastError();
    return err == ERROR_SHARING_VIOLATION ? NameLock::kBusy : NameLock::kFailed;
  }
  lock = FromHandle(h);
  return NameLock::kHeld;
}

void UnlockName(const std::string& /*name*/, FileHandle lock) {
  if (lock != kNoFile) ::CloseHandle(ToHandle(lock));
}

}  // namespace sondrix
