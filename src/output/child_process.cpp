#include "output/child_process.h"

#include <mutex>

#include "platform/message.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system_error.h"

namespace sondrix {

ChildProcess g_Child;

namespace {

// The running pipe child as the interrupt handler sees it, written by the
// run's thread and read by the handler's only under the lock.
struct PublishedChild {
  int pid = 0;
  FileHandle input = kNoFile;  // our end of its pipe, while open
};
std::mutex& PublishedLock() {
  static std::mutex* lock = new std::mutex;  // the handler may hold it at the end
  return *lock;
}
PublishedChild g_published;

// A started child is known by its process id alone; there are no thread ids.
void RecordChild(ChildProcess& record, int pid) {
  record.hProcess = pid;
  record.hThread = 0;
  record.dwProcessId = pid;
  record.dwThreadId = 0;
}

}  // namespace

// Every descriptor of ours is opened close-on-exec, so a started command never
// inherits more than the standard streams it is given; inherit_handles has
// nothing left to choose on this platform.
bool RunCommand(const std::vector<std::string>& argv, ChildProcess* info, bool /*inherit_handles*/,
                bool new_console) {
  ChildProcess own;
  ChildProcess& record = info ? *info : own;
  int pid = 0;
  DetachedStdio stdio = new_console ? DetachedStdio::kOwnSession : DetachedStdio::kSharedStderr;
  if (!SpawnDetached(argv, stdio, &pid)) return false;
  RecordChild(record, pid);
  return true;
}

bool SpawnPipeChild(const std::vector<std::string>& argv, ChildProcess& child,
                    FileHandle& pipe_write, uint32_t pipe_buffer_size, std::string* error) {
  int pid = 0;
  PipeSpawnResult r = SpawnWithStdinPipe(argv, pipe_buffer_size, pid, pipe_write);
  const char* text = nullptr;
  switch (r) {
    case PipeSpawnResult::kOk: {
      RecordChild(child, pid);
      std::lock_guard<std::mutex> hold(PublishedLock());
      g_published.pid = pid;
      g_published.input = pipe_write;
      return true;
    }
    case PipeSpawnResult::kPipeFailed:
      text = Translate("パイプの作成に失敗しました。サイズを小さくして下さい");
      break;
    case PipeSpawnResult::kDupFailed:
      text = Translate("ハンドルの複製に失敗しました");
      break;
    case PipeSpawnResult::kSpawnFailed:
      text = Translate("プロセスの起動に失敗しました");
      break;
  }
  pipe_write = kNoFile;
  if (error) {
    *error = text;
    // Which command, and why: "nosuchenc: No such file or directory".
    if (r == PipeSpawnResult::kSpawnFailed) {
      *error += "\n" + NameWithSystemReason(argv.empty() ? std::string() : argv[0]);
    }
  }
  return false;
}

int StopChild(ChildProcess& child, bool pipe_flag, int* exit_code) {
  if (exit_code) *exit_code = 0;
  if (child.hProcess == 0 || !pipe_flag) return 1;
  // 500 ms, then up to 5000 ms more for the child to finish its input.
  const int code = AwaitChildExit(child.hProcess, 500, 5000);
  if (code == kStillActive) {
    KillChild(child.hProcess);
    return 0;
  }
  if (code != 0) {
    Error("\n子プロセス停止(%d)\n", code);
  } else {
    Message("\n子プロセス停止(%d)\n", code);
  }
  if (exit_code) *exit_code = code;
  return 1;
}

void CloseOutputHandle(FileHandle& out) {
  if (out == kNoFile) return;
  std::lock_guard<std::mutex> hold(PublishedLock());
  if (g_published.input == out) g_published.input = kNoFile;
  CloseFile(out);
  out = kNoFile;
}

void StopPipeChildOnInterrupt() {
  PublishedChild child;
  {
    std::lock_guard<std::mutex> hold(PublishedLock());
    child = g_published;
    // The run's thread may still hold (or be writing into) the handle.
    if (child.input != kNoFile) DetachHandle(child.input);
    g_published.input = kNoFile;
  }
  ChildProcess record;
  record.hProcess = child.pid;
  StopChild(record, child.pid != 0);
}

ChildOutcome FinishPipeChild(ChildProcess& child, bool pipe_flag) {
  int code = 0;
  const int stopped = StopChild(child, pipe_flag, &code);
  if (child.hProcess != 0) {
    std::lock_guard<std::mutex> hold(PublishedLock());
    if (g_published.pid == child.hProcess) g_published = PublishedChild();
  }
  child.hProcess = 0;
  if (stopped == 0) return ChildOutcome::kKilled;
  if (code == 0) return ChildOutcome::kDone;
  Error("\nパイプ出力のコマンドが失敗しました\n");
  return ChildOutcome::kFailed;
}

void RunPostCommand(const std::string& text, const std::vector<std::string>& argv,
                    bool new_console) {
  EndHereOnInterrupt();
  Message("\nコマンド実行 -> %s\n", text.c_str());
  if (RunCommand(argv, nullptr, false, new_console)) {
    Message("コマンドを起動しました\n");
  } else {
    const std::string reason = NameWithSystemReason(argv.empty() ? std::string() : argv[0]);
    Error("コマンドの起動に失敗しました\n");
    Error("%s\n", reason.c_str());
  }
}

}  // namespace sondrix
