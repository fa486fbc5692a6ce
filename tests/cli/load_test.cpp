// Long streams and byte counts at the 32-bit edges. A stream is generated
// on the fly into standard input (nothing large touches the disk), and the
// program's peak memory must not depend on its length.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

struct StreamRun {
  int status = -1;
  uint64_t out_bytes = 0;
  long max_rss_kb = 0;
};

// Runs sondrix with args, feeding a WAV stream of data_bytes sample bytes
// (16-bit stereo, a repeated tone) into its stdin and counting its stdout.
StreamRun RunStream(const std::vector<std::string>& args, uint64_t data_bytes) {
  int in[2], out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = StartSondrix(args, in[0], out[1], -1);
  close(in[0]);
  close(out[1]);
  std::thread writer([&] {
    signal(SIGPIPE, SIG_IGN);
    // A stream header announces no real length: standard input is read to
    // its end whatever it says.
    std::string block = BuildWav({.data_size = 0xFFFFFFFFu}, "");
    bool ok = write(in[1], block.data(), block.size()) == static_cast<ssize_t>(block.size());
    block = Pcm16(Sine16(441, 12000, 44100, 16384, 2));  // 64 KB, whole periods
    uint64_t left = data_bytes;
    while (ok && left > 0) {
      size_t n = left < block.size() ? static_cast<size_t>(left) : block.size();
      if (write(in[1], block.data(), n) != static_cast<ssize_t>(n)) break;
      left -= n;
    }
    close(in[1]);
  });
  StreamRun r;
  std::vector<char> buf(1 << 16);
  ssize_t n;
  while ((n = read(out[0], buf.data(), buf.size())) > 0) r.out_bytes += static_cast<uint64_t>(n);
  close(out[0]);
  writer.join();
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.max_rss_kb = usage.ru_maxrss;
  return r;
}

// Sixteen times the input, the same peak memory: nothing grows per block.
TEST(Load, LongStreamRunsInConstantMemory) {
  SONDRIX_SKIP_UNDER_WRAPPER("the memory measured is that of the started process, not of the program under wine");
  const uint64_t short_len = 16ull << 20, long_len = 256ull << 20;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-vol", "0.5"}, {"-lpf", "8000", "-buf", "64"}}) {
    SCOPED_TRACE(args[0]);
    args.insert(args.end(), {"-silent", "stdin", "stdout"});
    StreamRun a = RunStream(args, short_len);
    StreamRun b = RunStream(args, long_len);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.out_bytes, 44 + short_len);
    EXPECT_EQ(b.out_bytes, 44 + long_len);
    EXPECT_LT(b.max_rss_kb, a.max_rss_kb + 4096) << a.max_rss_kb << " KB vs " << b.max_rss_kb << " KB";
  }
}

// Byte positions are 64-bit numbers of which, on a file that ends within
// 4 GB, the low 32 bits count; the largest split size (2^31 bytes) is one
// piece for any real file.
TEST(Load, ByteCountsAtThe32BitEdges) {
  TempDir dir;
  const std::string data = Pcm16(Sine16(441, 8000, 44100, 4410, 2));
  dir.Write("in.wav", BuildWav({}, data));
  RunResult low = RunSondrix(dir, {"-cutb", "144", "400", "in.wav", "low.wav"});
  RunResult wrapped = RunSondrix(dir, {"-cutb", "4294967440", "400", "in.wav", "wrapped.wav"});
  ASSERT_EQ(low.exit_status, 0) << FromCp932(low.err);
  ASSERT_EQ(wrapped.exit_status, 0) << FromCp932(wrapped.err);
  EXPECT_EQ(ParseWav(dir.Read("low.wav")).data, data.substr(100, 400));
  EXPECT_EQ(dir.Read("wrapped.wav"), dir.Read("low.wav"));

  for (const char* kbytes : {"2097152", "99999999"}) {
    SCOPED_TRACE(kbytes);
    TempDir split;
    split.Write("in.wav", BuildWav({}, data));
    RunResult r = RunSondrix(split, {"-splitkbyte", kbytes, "-vol", "0.5", "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r.err, "(2097152 k byte)")) << FromCp932(r.err);
    EXPECT_EQ(ParseWav(split.Read("out-000.wav")).data.size(), data.size());
    EXPECT_FALSE(split.Exists("out-001.wav"));
  }
}

}  // namespace
}  // namespace sondrix::test
