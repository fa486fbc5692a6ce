// A run whose output passes 4 GB writes RF64: its header's reserved JUNK
// chunk becomes ds64 with the 64-bit sizes, and ffmpeg and libsndfile read
// every frame; an output whose length shows only at its end has its data
// moved up for ds64 then. Release build only: each writes over 4 GB.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

TEST(Rf64Output, AFileOutputPastFourGigabytesIsRf64AndReadWhole) {
  SONDRIX_SKIP_UNDER_SANITIZER("it writes 4.3 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("writes 4.3 GB");
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  TempDir dir;
  SONDRIX_SKIP_WITHOUT_ROOM(dir.File(""), 5);
  // 6100 s of 16-bit stereo silence (1.08 GB) widened to 64-bit float.
  RunResult r = RunSondrix(dir, {"-silent", "-bits", "64f", "-nosignal", "6100", "44100", "2", "16",
                                 "nosignal", "big.wav"},
                           {.timeout_seconds = 300});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "出力ファイルが 4 GB を越えるため RF64 で書きます\n")) << FromCp932(r.err);
  const uint64_t frames = 6100ull * 44100;
  // The float header (58 bytes) and the 36 of ds64.
  EXPECT_EQ(std::filesystem::file_size(dir.File("big.wav")), 58 + 36 + frames * 16);
  RunResult probe = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                                     "default=noprint_wrappers=1:nokey=1", "big.wav"});
  EXPECT_EQ(probe.out, std::to_string(frames) + "\n") << probe.err;
  RunResult sf = RunProgram(dir, {"/usr/bin/python3", "-c",
                                  "import soundfile; i = soundfile.info('big.wav'); "
                                  "d, _ = soundfile.read('big.wav', start=i.frames - 4); "
                                  "print(i.format, i.frames, len(d))"});
  if (sf.exit_status == 0) {
    EXPECT_EQ(sf.out, "RF64 " + std::to_string(frames) + " 4\n");
  }
}

// A recorder's stream on standard input: 16-bit stereo at 48 kHz with the
// placeholder sizes, then as many blocks of 1 MiB as the first argument
// says, each starting with its own number (8 bytes) and then a fixed ramp,
// so that every block's place in the output shows; then as many bytes of the
// ramp as the second argument says (if given).
constexpr const char* kRecorder =
    "import struct, sys\n"
    "out = sys.stdout.buffer\n"
    "out.write(b'RIFF\\xff\\xff\\xff\\xffWAVEfmt ' + struct.pack('<IHHIIHH', 16, 1, 2, 48000, 192000, 4, 16)"
    " + b'data\\xff\\xff\\xff\\xff')\n"
    "block = bytearray(bytes(range(256)) * 4096)\n"
    "for i in range(int(sys.argv[1])):\n"
    "    block[0:8] = struct.pack('<Q', i)\n"
    "    out.write(block)\n"
    "if len(sys.argv) > 2:\n"
    "    out.write((bytes(range(256)) * 8)[:int(sys.argv[2])])\n";

// kRecorder (with its arguments) piped into sondrix (with its arguments) in
// dir, after the shell commands of `before`.
RunResult RecordInto(const TempDir& dir, const std::string& before, const std::string& recorder,
                     const std::string& args) {
  dir.Write("recorder.py", kRecorder);
  return RunProgram(dir,
                    {"sh", "-c", before + "/usr/bin/python3 recorder.py " + recorder + " | \"$0\" " + args,
                     SondrixBinary()},
                    {.env = {"SONDRIX_CHARSET=cp932", "SONDRIX_LANG=ja"}, .timeout_seconds = 300});
}

// What libsndfile makes of a file: its container, frames, and the two
// frames at each of the given frame positions, as integers.
RunResult ReadFrames(const TempDir& dir, const std::string& name, const std::vector<uint64_t>& at) {
  std::string positions;
  for (uint64_t p : at) positions += std::to_string(p) + " ";
  return RunProgram(dir, {"/usr/bin/python3", "-c",
                          "import soundfile, sys\n"
                          "i = soundfile.info(sys.argv[1])\n"
                          "print(i.format, i.frames)\n"
                          "for p in sys.argv[2].split():\n"
                          "    d, _ = soundfile.read(sys.argv[1], start=int(p), frames=2, dtype='int16')\n"
                          "    print(p, d.flatten().tolist())\n",
                          name, positions});
}

// The two frames at `at` where a block of kRecorder starts: its number's 8
// bytes.
std::string BlockStart(uint64_t number, uint64_t at) {
  const int16_t low = static_cast<int16_t>(number & 0xFFFF);
  const int16_t high = static_cast<int16_t>((number >> 16) & 0xFFFF);
  return std::to_string(at) + " [" + std::to_string(low) + ", " + std::to_string(high) + ", 0, 0]\n";
}

// The two frames at `at` of a piece that holds the recorder's stream from
// its frame `from` on, where they are ramp bytes: each value is two of them.
std::string RampAt(uint64_t from, uint64_t at) {
  const uint64_t byte = ((from + at) * 4) % 256;
  std::string values;
  for (uint64_t b = byte; b < byte + 8; b += 2) {
    const int16_t v = static_cast<int16_t>((((b + 1) % 256) << 8) | (b % 256));
    values += (values.empty() ? "" : ", ") + std::to_string(v);
  }
  return std::to_string(at) + " [" + values + "]\n";
}

// Standard input read to its end, split by time into a piece past 4 GB and
// the rest: the first piece becomes RF64 when it ends (its fade-out, a pass
// in place, then finds its data behind the larger header), the next starts
// over with the classic header.
TEST(Rf64Output, StandardInputReadToItsEndPastFourGigabytesBecomesRf64) {
  SONDRIX_SKIP_UNDER_SANITIZER("it writes 4.4 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("writes 4.4 GB");
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe";
  TempDir dir;
  SONDRIX_SKIP_WITHOUT_ROOM(dir.File(""), 9);
  const uint64_t blocks = 4200;  // 4.4 GB: no length is known before its end
  RunResult r = RecordInto(dir, "", std::to_string(blocks), "-silent -split 22400 -fout 1 stdin out.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n出力ファイル out-000.wav が 4 GB を越えたため、RF64 に書き直しました\n")) << FromCp932(r.err);
  EXPECT_FALSE(Contains(r, "out-001.wav が 4 GB")) << FromCp932(r.err);
  const uint64_t first = 22400ull * 48000;
  const uint64_t rest = (blocks << 18) - first;
  // The classic 44 bytes and the 36 of ds64.
  EXPECT_EQ(std::filesystem::file_size(dir.File("out-000.wav")), 80 + first * 4);
  EXPECT_EQ(std::filesystem::file_size(dir.File("out-001.wav")), 44 + rest * 4);
  RunResult probe = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                                     "default=noprint_wrappers=1:nokey=1", "out-000.wav"});
  EXPECT_EQ(probe.out, std::to_string(first) + "\n") << probe.err;
  // The first block, the last below 4 GB and the first past; the last two
  // frames before the fade-out and the last two, faded to nothing.
  const uint64_t fade = first - 48000;
  RunResult sf = ReadFrames(dir, "out-000.wav", {0, 4095 << 18, 4096 << 18, fade - 2, first - 2});
  ASSERT_EQ(sf.exit_status, 0) << sf.err;
  EXPECT_EQ(sf.out, "RF64 " + std::to_string(first) + "\n" + BlockStart(0, 0) + BlockStart(4095, 4095 << 18) +
                        BlockStart(4096, 4096 << 18) + RampAt(0, fade - 2) + std::to_string(first - 2) +
                        " [0, 0, 0, 0]\n");
  // The rest begins inside block 4101, among its ramp bytes 0, 1, 2, ...
  const uint64_t next_block = (4102ull << 18) - first;
  sf = ReadFrames(dir, "out-001.wav", {0, next_block});
  ASSERT_EQ(sf.exit_status, 0) << sf.err;
  EXPECT_EQ(sf.out, "WAV " + std::to_string(rest) + "\n" + RampAt(first, 0) + BlockStart(4102, next_block));
}

// Standard output and an encoder's pipe are streams: past 4 GB they go on
// under the placeholder header a short stream gets, and carry every byte.
TEST(Rf64Output, StreamsPastFourGigabytesGoOnUnderThePlaceholderHeader) {
  SONDRIX_SKIP_UNDER_SANITIZER("it streams 4.4 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("streams 4.4 GB");
  TempDir dir;
  // The stream's header as hex and the bytes behind it, into count.txt.
  dir.Write("count.py",
            "import sys\n"
            "b = sys.stdin.buffer\n"
            "h = b.read(44)\n"
            "n = 0\n"
            "while True:\n"
            "    d = b.read(1 << 20)\n"
            "    if not d: break\n"
            "    n += len(d)\n"
            "open('count.txt', 'w').write(h.hex() + ' ' + str(n) + '\\n')\n");
  RunResult shortly = RecordInto(dir, "", "1", "-silent -vol 0.5 stdin stdout | /usr/bin/python3 count.py");
  ASSERT_EQ(shortly.exit_status, 0) << FromCp932(shortly.err);
  const std::string header = dir.Read("count.txt").substr(0, 88);
  for (const std::string out : {"stdout | /usr/bin/python3 count.py", "-pipeout \"/usr/bin/python3 count.py\" stdin x"}) {
    SCOPED_TRACE(out);
    const bool pipe = out[0] == '-';
    RunResult r = RecordInto(dir, "", "4200", "-silent -vol 0.5 " + (pipe ? out : "stdin " + out));
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_EQ(dir.Read("count.txt"), header + " " + std::to_string(4200ull << 20) + "\n");
  }
}

// A file that cannot grow by the 36 bytes of ds64 (here a file size limit
// just above its data; a full disk alike): the move does not start, the file
// takes its name as a RIFF file of the whole frames below 4 GB, and the run
// fails saying why.
TEST(Rf64Output, NoRoomForTheMoveKeepsTheFramesBelowFourGigabytes) {
  SONDRIX_SKIP_UNDER_SANITIZER("it writes 4.4 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("ulimit -f is POSIX-only");
  TempDir dir;
  SONDRIX_SKIP_WITHOUT_ROOM(dir.File(""), 9);
  // 44 + 4200 MiB + 960 bytes end 20 bytes short of the limit (in the
  // 512-byte blocks of sh's ulimit).
  const uint64_t limit_blocks = 4200 * 2048 + 2;
  RunResult r = RecordInto(dir, "ulimit -f " + std::to_string(limit_blocks) + "; ", "4200 960", "-silent stdin out.wav");
  EXPECT_EQ(r.exit_status, 1) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "\n出力ファイル out.wav を RF64 に書き直せません(")) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, ")。4 GB までのフレームを残しました\n")) << FromCp932(r.err);
  // The most whole frames a RIFF size holds with the pad byte room: 0xFFFFFFFF - 36 - 1, less 2.
  const uint64_t kept = 4294967256;
  ASSERT_EQ(std::filesystem::file_size(dir.File("out.wav")), 44 + kept);
  RunResult sf = ReadFrames(dir, "out.wav", {0, 4095 << 18});
  ASSERT_EQ(sf.exit_status, 0) << sf.err;
  EXPECT_EQ(sf.out, "WAV " + std::to_string(kept / 4) + "\n" + BlockStart(0, 0) + BlockStart(4095, 4095 << 18));
}

// A recording interrupted past 4 GB: the run puts out what it has read and
// the salvage of its file makes it RF64 with every frame. The recorder's
// pipe stays open (a recorder that goes on), so the interrupt ends the run.
TEST(Rf64Output, AnInterruptPastFourGigabytesLeavesAnRf64FileOfEverythingRead) {
  SONDRIX_SKIP_UNDER_SANITIZER("it writes 4.2 GB");
  SONDRIX_SKIP_UNDER_WRAPPER("POSIX signals are no console events for a program under wine");
  TempDir dir;
  SONDRIX_SKIP_WITHOUT_ROOM(dir.File(""), 9);
  dir.Write("recorder.py", kRecorder);
  const uint64_t blocks = 4100;
  int in[2], err[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const pid_t recorder = fork();
  ASSERT_GE(recorder, 0);
  if (recorder == 0) {
    dup2(in[1], 1);
    execl("/usr/bin/python3", "python3", dir.File("recorder.py").c_str(), std::to_string(blocks).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  const pid_t run = StartSondrix({"-silent", "stdin", "out.wav"}, in[0], -1, err[1],
                                 {.cwd = dir.path(), .env = {"SONDRIX_CHARSET=cp932", "SONDRIX_LANG=ja"}});
  close(err[1]);
  std::string text;
  std::thread read_err([&] { text = ReadToEnd(err[0]); });
  int status = 0;
  waitpid(recorder, &status, 0);
  EXPECT_EQ(status, 0);
  // Everything sent is read once the pipe is empty.
  int left = 1;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ioctl(in[0], FIONREAD, &left) == 0 && left > 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(run, SIGINT);
  waitpid(run, &status, 0);
  read_err.join();
  close(err[0]);
  close(in[0]);
  close(in[1]);
  ASSERT_TRUE(WIFSIGNALED(status)) << status << FromCp932(text);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_TRUE(Contains(text, "\n出力ファイル out.wav が 4 GB を越えたため、RF64 に書き直しました\n")) << FromCp932(text);
  const uint64_t frames = blocks << 18;
  RunResult sf = ReadFrames(dir, "out.wav", {0, 4096 << 18, 4099 << 18});
  ASSERT_EQ(sf.exit_status, 0) << sf.err;
  EXPECT_EQ(sf.out, "RF64 " + std::to_string(frames) + "\n" + BlockStart(0, 0) + BlockStart(4096, 4096 << 18) +
                        BlockStart(4099, 4099 << 18));
}

}  // namespace
}  // namespace sondrix::test
