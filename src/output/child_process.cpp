#include "output/child_process.h"

#include "platform/message.h"
#include "platform/process.h"

namespace sondrix {

ChildProcess g_Child;

namespace {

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
    case PipeSpawnResult::kOk:
      RecordChild(child, pid);
      return true;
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
  if (error) *error = text;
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

ChildOutcome FinishPipeChild(ChildProcess& child, bool pipe_flag) {
  int code = 0;
  const int stopped = StopChild(child, pipe_flag, &code);
  child.hProcess = 0;
  if (stopped == 0) return ChildOutcome::kKilled;
  if (code == 0) return ChildOutcome::kDone;
  Error("\nパイプ出力のコマンドが失敗しました\n");
  return ChildOutcome::kFailed;
}

void RunPostCommand(const std::string& text, const std::vector<std::string>& argv,
                    bool new_console) {
  Message("\nコマンド実行 -> %s\n", text.c_str());
  if (RunCommand(argv, nullptr, false, new_console)) {
    Message("コマンドを起動しました\n");
  } else {
    Error("コマンドの起動に失敗しました\n");
  }
}

}  // namespace sondrix
