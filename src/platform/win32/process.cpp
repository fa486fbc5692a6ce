#include "platform/process.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/win32/win32_headers.h"

namespace sondrix {
namespace {

// Handles of the children started here (by process id), and the exit codes
// of those that have ended, so a status can be asked again.
std::mutex g_mutex;
std::map<int, HANDLE> g_children;
std::atomic<int64_t> g_child_wait_ms{0};

// A handle of our own to wait on, so the shared one can be closed meanwhile.
HANDLE WaitableCopy(int pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_children.find(pid);
  if (it == g_children.end()) return nullptr;
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), it->second, ::GetCurrentProcess(), &copy,
                         SYNCHRONIZE, FALSE, 0)) {
    return nullptr;
  }
  return copy;
}
std::map<int, int> g_exit_codes;

// One argument as the C runtime's command-line parser reads it back: quoted
// when it holds blanks or quotes (or is empty), backslashes before a quote
// doubled. So a name substituted into a command stays one argument.
void AppendQuoted(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    line.append(backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i) line += ' ';
    AppendQuoted(line, argv[i]);
  }
  return line;
}

// The startup record: all zero but its size, unless standard handles are given.
STARTUPINFOA Startup() {
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  return si;
}

void Remember(const PROCESS_INFORMATION& pi) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const int pid = static_cast<int>(pi.dwProcessId);
  auto old = g_children.find(pid);
  if (old != g_children.end()) ::CloseHandle(old->second);
  g_children[pid] = pi.hProcess;
  g_exit_codes.erase(pid);
  ::CloseHandle(pi.hThread);
}

HANDLE InheritableNul(DWORD access) {
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  return ::CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                       nullptr);
}

}  // namespace

bool SpawnDetached(const std::vector<std::string>& argv, DetachedStdio stdio, int* pid) {
  if (argv.empty() || argv[0].empty()) return false;
  std::string line = CommandLine(argv);
  STARTUPINFOA si = Startup();
  PROCESS_INFORMATION pi;
  BOOL ok;
  if (stdio == DetachedStdio::kOwnSession) {
    // A console of its own, with its own standard streams.
    ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                          nullptr, &si, &pi);
  } else {
    // Our console, but never our stdout: it may be carrying audio.
    HANDLE in = InheritableNul(GENERIC_READ);
    HANDLE err = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE), ::GetCurrentProcess(),
                      &err, 0, TRUE, DUPLICATE_SAME_ACCESS);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = err;
    si.hStdError = err;
    ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (err) ::CloseHandle(err);
  }
  if (!ok) return false;
  if (pid) *pid = static_cast<int>(pi.dwProcessId);
  // Never waited for: nothing of it is kept.
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  return true;
}

PipeSpawnResult SpawnWithStdinPipe(const std::vector<std::string>& argv, uint32_t pipe_size,
                                   int& pid, FileHandle& write_end) {
  pid = 0;
  write_end = kNoFile;
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, inheritable_write = nullptr;
  if (!::CreatePipe(&read, &inheritable_write, &sa, pipe_size)) return PipeSpawnResult::kPipeFailed;
  // Our end must not be inherited, or the child would hold a write end of
  // its own input and never see its end.
  HANDLE write = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), inheritable_write, ::GetCurrentProcess(), &write, 0,
                         FALSE, DUPLICATE_SAME_ACCESS)) {
    ::CloseHandle(read);
    ::CloseHandle(inheritable_write);
    return PipeSpawnResult::kDupFailed;
  }
  ::CloseHandle(inheritable_write);
  if (argv.empty() || argv[0].empty()) {
    ::CloseHandle(read);
    ::CloseHandle(write);
    return PipeSpawnResult::kSpawnFailed;
  }
  // The child takes its stdin from ours at creation: lend it the read end.
  HANDLE saved_stdin = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, read);
  std::string line = CommandLine(argv);
  STARTUPINFOA si = Startup();
  PROCESS_INFORMATION pi;
  // A process group of its own: a Ctrl-C typed at the console reaches us
  // alone, and the encoder reads its input to the end we give it.
  BOOL ok = ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                             nullptr, nullptr, &si, &pi);
  ::SetStdHandle(STD_INPUT_HANDLE, saved_stdin);
  ::CloseHandle(read);
  if (!ok) {
    ::CloseHandle(write);
    return PipeSpawnResult::kSpawnFailed;
  }
  Remember(pi);
  pid = static_cast<int>(pi.dwProcessId);
  write_end = FromHandle(write);
  return PipeSpawnResult::kOk;
}

int PipeCapacity(FileHandle pipe) {
  DWORD out_size = 0, in_size = 0;
  if (!::GetNamedPipeInfo(ToHandle(pipe), nullptr, &out_size, &in_size, nullptr)) return -1;
  // Our end is the write end: its buffer is the outbound one.
  return static_cast<int>(out_size ? out_size : in_size);
}

int ChildExitCode(int pid) {
  if (pid <= 0) return -1;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto known = g_exit_codes.find(pid);
  if (known != g_exit_codes.end()) return known->second;
  auto it = g_children.find(pid);
  if (it == g_children.end()) return -1;
  DWORD code = 0;
  if (!::GetExitCodeProcess(it->second, &code)) return -1;
  if (code == STILL_ACTIVE) {
    // A child may end with 259 itself: ask whether it has really ended.
    if (::WaitForSingleObject(it->second, 0) == WAIT_TIMEOUT) return kStillActive;
  }
  g_exit_codes[pid] = static_cast<int>(code);
  ::CloseHandle(it->second);
  g_children.erase(it);
  return static_cast<int>(code);
}

void KillChild(int pid) {
  if (pid <= 0) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_exit_codes.count(pid)) return;  // already ended by itself
  auto it = g_children.find(pid);
  if (it == g_children.end()) return;
  ::TerminateProcess(it->second, static_cast<UINT>(kKilledExitCode));
  ::WaitForSingleObject(it->second, INFINITE);
  DWORD code = static_cast<DWORD>(kKilledExitCode);
  ::GetExitCodeProcess(it->second, &code);
  g_exit_codes[pid] = static_cast<int>(code);
  ::CloseHandle(it->second);
  g_children.erase(it);
}

int AwaitChildExit(int pid, int first_ms, int more_ms) {
  if (pid <= 0) return -1;
  const ULONGLONG start = ::GetTickCount64();
  // The console needs the first pause before the exit code is asked.
  ::Sleep(static_cast<DWORD>(first_ms));
  int code = ChildExitCode(pid);
  if (code == kStillActive) {
    if (HANDLE h = WaitableCopy(pid)) {
      ::WaitForSingleObject(h, static_cast<DWORD>(more_ms));
      ::CloseHandle(h);
    }
    code = ChildExitCode(pid);
  }
  g_child_wait_ms += static_cast<int64_t>(::GetTickCount64() - start);
  return code;
}

int64_t ChildWaitClockMs() { return g_child_wait_ms.load(); }

int OwnProcessId() { return static_cast<int>(::GetCurrentProcessId()); }

}  // namespace sondrix
