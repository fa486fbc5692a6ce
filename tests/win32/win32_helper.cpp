// Stand-ins for the programs sondrix.exe meets on Windows, for the CLI tests
// run under wine:
//   args FILE ARG...          writes each argument on a line of FILE
//   sink FILE CODE|hang       copies stdin to FILE, then exits with CODE (or
//                             sleeps a minute when hang)
//   head N                    reads N bytes of stdin and exits
//   probe NAME FILE           tries to open NAME for reading with full
//                             sharing, writes "shared" or "refused ERROR" to
//                             FILE, then drains stdin
//   hold NAME CMD...          keeps NAME open without sharing while CMD runs,
//                             exits with CMD's code
//   handover TEXTFILE CMD...  starts CMD with an inheritable file mapping that
//                             holds TEXTFILE; "{h}" in CMD becomes its handle
//                             number (else the number is the last argument)
//   handover-full TEXTFILE CMD...  the same, but the mapping is exactly the
//                             text: no zero byte follows it in the view when
//                             its size is a whole number of pages
//   interrupt WAVFILE MS CMD...  starts CMD in a console of ours with WAVFILE
//                             on a standard input that stays open, sends it a
//                             console break after MS milliseconds, prints
//                             "exit X" with its exit code in hex
//   recorder CMD...           creates a window, prints its handle, starts CMD
//                             with "{hwnd}" replaced by the handle, prints each
//                             WM_COMMAND the window gets, exits with CMD's code
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string q = "\"";
  size_t bs = 0;
  for (char c : arg) {
    if (c == '\\') { ++bs; continue; }
    if (c == '"') bs = bs * 2 + 1;
    q.append(bs, '\\');
    bs = 0;
    q += c;
  }
  q.append(bs * 2, '\\');
  return q + "\"";
}

std::string CommandLine(char** argv, int argc, const std::string& key, const std::string& value,
                        bool append_if_missing) {
  std::string line;
  bool used = false;
  for (int i = 0; i < argc; ++i) {
    std::string a = argv[i];
    size_t at = a.find(key);
    if (at != std::string::npos) {
      a.replace(at, key.size(), value);
      used = true;
    }
    if (!line.empty()) line += ' ';
    line += Quote(a);
  }
  if (!used && append_if_missing) line += " " + value;
  return line;
}

DWORD Start(std::string line, HANDLE* process) {
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start: %s (error %lu)\n", line.c_str(), GetLastError());
    return 0;
  }
  CloseHandle(pi.hThread);
  *process = pi.hProcess;
  return 1;
}

DWORD ExitCodeOf(HANDLE process) {
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return code;
}

int Args(int argc, char** argv) {
  FILE* f = std::fopen(argv[0], "wb");
  if (!f) return 2;
  for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
  std::fclose(f);
  return 0;
}

int Sink(const char* file, const char* code) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  FILE* f = std::fopen(file, "wb");
  if (!f) return 2;
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(in, buf, sizeof buf, &got, nullptr) && got > 0) std::fwrite(buf, 1, got, f);
  std::fclose(f);
  if (std::strcmp(code, "hang") == 0) Sleep(60000);
  return std::atoi(code);
}

int Head(long n) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  char buf[4096];
  while (n > 0) {
    DWORD got = 0;
    DWORD want = n < static_cast<long>(sizeof buf) ? static_cast<DWORD>(n) : sizeof buf;
    if (!ReadFile(in, buf, want, &got, nullptr) || got == 0) break;
    n -= static_cast<long>(got);
  }
  return 0;
}

int Probe(const char* name, const char* file) {
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  FILE* f = std::fopen(file, "wb");
  if (!f) return 2;
  if (error) {
    std::fprintf(f, "refused %lu\n", error);
  } else {
    std::fprintf(f, "shared\n");
  }
  std::fclose(f);
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buf, sizeof buf, &got, nullptr) && got > 0) {
  }
  return 0;
}

int Hold(const char* name, int argc, char** argv) {
  HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 2;
  HANDLE child = nullptr;
  if (!Start(CommandLine(argv, argc, "", "", false), &child)) return 4;
  WaitForSingleObject(child, INFINITE);
  CloseHandle(h);
  return static_cast<int>(ExitCodeOf(child));
}

int HandOver(const char* text_file, bool full, int argc, char** argv) {
  FILE* f = std::fopen(text_file, "rb");
  if (!f) return 2;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  // Else one page more than the text: the rest of the view is zero.
  const size_t size = full ? text.size() : text.size() + 4096;
  HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(size), nullptr);
  if (!mapping) return 3;
  void* view = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  if (!view) return 3;
  std::memcpy(view, text.data(), text.size());
  UnmapViewOfFile(view);
  std::string number = std::to_string(reinterpret_cast<uintptr_t>(mapping));
  HANDLE child = nullptr;
  if (!Start(CommandLine(argv, argc, "{h}", number, true), &child)) return 4;
  WaitForSingleObject(child, INFINITE);
  return static_cast<int>(ExitCodeOf(child));
}

int Interrupt(const char* wav_file, long ms, int argc, char** argv) {
  std::string wav;
  FILE* f = std::fopen(wav_file, "rb");
  if (!f) return 2;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) wav.append(buf, n);
  std::fclose(f);
  // The console event reaches the processes of a console: have one, but keep
  // writing to the streams we were given.
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), err = GetStdHandle(STD_ERROR_HANDLE);
  AllocConsole();  // fails when there is one already
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
  SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
  HANDLE read = nullptr, write = nullptr;
  if (!CreatePipe(&read, &write, &sa, 1 << 20)) return 3;
  SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA si;
  ZeroMemory(&si, sizeof si);
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = read;
  DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &si.hStdOutput, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  DuplicateHandle(GetCurrentProcess(), err, GetCurrentProcess(), &si.hStdError, 0, TRUE,
                  DUPLICATE_SAME_ACCESS);
  std::string line = CommandLine(argv, argc, "", "", false);
  PROCESS_INFORMATION pi;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP,
                      nullptr, nullptr, &si, &pi)) {
    std::fprintf(stderr, "cannot start: %s (error %lu)\n", line.c_str(), GetLastError());
    return 4;
  }
  CloseHandle(read);
  CloseHandle(pi.hThread);
  DWORD put = 0;
  WriteFile(write, wav.data(), static_cast<DWORD>(wav.size()), &put, nullptr);
  Sleep(static_cast<DWORD>(ms));
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) {
    std::printf("ended before the interrupt\n");
    return 5;
  }
  if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pi.dwProcessId)) {
    std::printf("no console event: GenerateConsoleCtrlEvent error %lu\n", GetLastError());
    TerminateProcess(pi.hProcess, 1);
    return 77;
  }
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
    std::printf("no console event: the program still runs\n");
    TerminateProcess(pi.hProcess, 1);
    return 77;
  }
  CloseHandle(write);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  std::printf("exit %lX\n", code);
  return 0;
}

std::vector<std::string> g_commands;

LRESULT CALLBACK RecorderProc(HWND window, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_COMMAND) {
    g_commands.push_back("WM_COMMAND " + std::to_string(w) + " " + std::to_string(l));
    return 0;
  }
  return DefWindowProcA(window, msg, w, l);
}

int Recorder(int argc, char** argv) {
  WNDCLASSA wc;
  ZeroMemory(&wc, sizeof wc);
  wc.lpfnWndProc = RecorderProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "SondrixRecorderStandIn";
  if (!RegisterClassA(&wc)) {
    std::printf("no window: RegisterClassA error %lu\n", GetLastError());
    return 77;
  }
  HWND window = CreateWindowExA(0, wc.lpszClassName, "recorder", WS_OVERLAPPEDWINDOW, 0, 0, 100,
                                100, nullptr, nullptr, wc.hInstance, nullptr);
  if (!window) {
    std::printf("no window: CreateWindowExA error %lu\n", GetLastError());
    return 77;
  }
  const std::string number = std::to_string(reinterpret_cast<uintptr_t>(window));
  std::printf("window %s\n", number.c_str());
  std::fflush(stdout);
  HANDLE child = nullptr;
  if (!Start(CommandLine(argv, argc, "{hwnd}", number, false), &child)) return 4;
  // Handle sent messages until the child has ended.
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &child, FALSE, INFINITE, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (r == WAIT_OBJECT_0) break;
  }
  // A stop sent just before the child ended may still be on its way.
  DWORD until = GetTickCount() + 500;
  while (GetTickCount() < until) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(10);
  }
  for (const std::string& c : g_commands) std::printf("%s\n", c.c_str());
  DestroyWindow(window);
  return static_cast<int>(ExitCodeOf(child));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  _setmode(_fileno(stdout), _O_BINARY);  // the tests compare lines with "\n"
  const std::string what = argv[1];
  if (what == "args" && argc >= 3) return Args(argc - 2, argv + 2);
  if (what == "sink" && argc == 4) return Sink(argv[2], argv[3]);
  if (what == "head" && argc == 3) return Head(std::atol(argv[2]));
  if (what == "probe" && argc == 4) return Probe(argv[2], argv[3]);
  if (what == "hold" && argc >= 4) return Hold(argv[2], argc - 3, argv + 3);
  if ((what == "handover" || what == "handover-full") && argc >= 4)
    return HandOver(argv[2], what == "handover-full", argc - 3, argv + 3);
  if (what == "interrupt" && argc >= 5) return Interrupt(argv[2], std::atol(argv[3]), argc - 4, argv + 4);
  if (what == "recorder" && argc >= 3) return Recorder(argc - 2, argv + 2);
  return 64;
}
