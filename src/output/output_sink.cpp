#include "output/output_sink.h"

#include "platform/message.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/system_error.h"
#include "wav/input_source.h"
#include "wav/unfinished_output.h"

namespace sondrix {
namespace {

void ReportWriteFailure() {
  Error("\n出力の書き込みに失敗しました(%s)\n", LastSystemErrorText().c_str());
}

}  // namespace

KernelCopy CopyFileBlock(FileHandle in, FileHandle out, uint32_t count, uint32_t& moved) {
  moved = 0;
  while (moved < count) {
    int64_t n;
    {
      OutputWriteLock hold(out);
      n = CopyFileRange(in, out, count - moved);
    }
    if (n == -1 && moved == 0) return KernelCopy::kUnsupported;
    if (n < 0) {
      ReportWriteFailure();
      return KernelCopy::kFailed;
    }
    if (n == 0) break;  // the input ended
    moved += static_cast<uint32_t>(n);
  }
  return KernelCopy::kCopied;
}

bool DropWrittenBytes(FileHandle out, uint32_t count) {
  OutputWriteLock hold(out);
  const int64_t at = SeekFile(out, -static_cast<int64_t>(count), SeekFrom::kCurrent);
  if (at < 0 || !TruncateFile(out, at)) {
    ReportWriteFailure();
    return false;
  }
  return true;
}

bool OpenStreams(const OpenRequest& request, FileHandle& in, FileHandle& out,
                 ChildProcess& child) {
  const std::string& in_name = request.in_name;
  const std::string& out_name = request.out_name;
  const bool open_read = request.open_read;
  const bool overwrite = request.overwrite;
  const bool in_is_stdin = request.in_is_stdin;
  const bool out_not_file = request.out_not_file;
  const bool pipe = request.pipe;
  const std::vector<std::string>& pipe_args = request.pipe_args;
  const uint32_t pipe_buffer_size = request.pipe_buffer_size;
  in = kNoFile;
  out = kNoFile;
  if (overwrite) {
    if (!open_read) {
      Error("ファイルをオープン出来ません[bOpenReadFile]\n");
      return false;
    }
    // A finished output still under its temporary name is rewritten there.
    FileHandle f = OpenFile(WorkingName(in_name), OpenMode::kReadWrite);
    if (f == kNoFile) {
      Error("ファイルをオープン出来ません[bOverW]\n");
      return false;
    }
    in = out = f;
    return true;
  }

  bool opened_input = false;
  if (open_read) {
    if (in_is_stdin) {
      in = StdinHandle();
    } else {
      in = OpenFile(in_name, OpenMode::kRead);
      if (in == kNoFile) {
        Error("ファイルをオープン出来ません\n");
        return false;
      }
      opened_input = true;
    }
  }
  auto drop_input = [&] {
    if (opened_input) CloseFile(in);
    in = kNoFile;
  };

  if (out_not_file) {
    if (pipe) {
      std::string error;
      if (!SpawnPipeChild(pipe_args, child, out, pipe_buffer_size, &error)) {
        Error("%s\n", error.c_str());
        drop_input();
        out = kNoFile;
        return false;
      }
    } else {
      out = StdoutHandle();
    }
    return true;
  }

  out = CreateOutputFile(out_name);
  if (out == kNoFile) {
    const std::string reason = NameWithSystemReason(out_name);
    Error("ファイル %s を作成出来ません\n", out_name.c_str());
    Error("%s\n", reason.c_str());
    drop_input();
    return false;
  }
  return true;
}

bool WriteBlock(FileHandle out, const void* data, uint32_t count, uint32_t& written, bool rewind,
                bool pipe, const ChildProcess& child) {
  written = 0;
  if (rewind && count > 0 && SeekFile(out, -static_cast<int64_t>(count), SeekFrom::kCurrent) < 0) {
    ReportWriteFailure();
    return false;
  }
  // The interrupt that stopped the input ended the pipe child too (Ctrl-C
  // reaches the whole group): the run ends by it with its own words.
  const bool quiet = InputStoppedByInterrupt();
  if (pipe && ChildExitCode(child.hProcess) != kStillActive) {
    if (!quiet) Error("パイプが切断されました。");
    return false;
  }
  bool ok;
  {
    OutputWriteLock hold(out);
    ok = WriteAll(out, data, count);
  }
  if (!ok) {
    // A reader that went away between the check and the write is the same
    // dead pipe child.
    if (pipe && LastWriteBrokePipe()) {
      if (!quiet) Error("パイプが切断されました。");
    } else {
      ReportWriteFailure();
    }
    return false;
  }
  written = count;
  return true;
}

uint8_t* WriteAligned(uint8_t* buffer, uint64_t position) {
  constexpr uintptr_t kLine = 64;
  const uintptr_t at = reinterpret_cast<uintptr_t>(buffer);
  return buffer + ((static_cast<uintptr_t>(position) - at) & (kLine - 1));
}

bool WriteSilence(FileHandle out, uint32_t count, const WavFormat& format) {
  if (count == 0) return true;
  uint32_t rate = format.nAvgBytesPerSec;
  Message("無音部付加 %u 秒\n", rate ? count / rate : 0u);
  // Written in pieces from one small buffer: the silence can be long.
  char zero[65536];
  FillSilence(zero, sizeof zero, format);
  uint32_t left = count;
  while (left > 0) {
    uint32_t n = left < sizeof zero ? left : static_cast<uint32_t>(sizeof zero);
    OutputWriteLock hold(out);
    if (!WriteAll(out, zero, n)) {
      ReportWriteFailure();
      return false;
    }
    left -= n;
  }
  return true;
}

}  // namespace sondrix
