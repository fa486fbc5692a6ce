// The header of a stream states the bytes that follow: sox and flac read what
// sondrix writes into stdout or an encoder without a warning, and find the
// samples of the same run into a file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Runs sondrix with the options (and more words), input in.wav, into the
// output name.
RunResult Sondrix(const TempDir& dir, const std::string& options, const std::string& out,
                  const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = Words(options);
  args.insert(args.end(), more.begin(), more.end());
  args.insert(args.end(), {"-silent", "in.wav", out});
  return RunSondrix(dir, args);
}

TEST(StreamHeader, SoxAndFlacReadEveryStreamWithoutAWarning) {
  if (!HaveProgram("sox") || !HaveProgram("flac")) GTEST_SKIP() << "sox or flac not installed";
  TempDir dir;
  // 1.3 s of 48 kHz stereo: -rsmp takes it, and no length is a round one.
  dir.Write("in.wav", BuildWav({.rate = 48000}, Pcm16(Sine16(997, 12000, 48000, 62400, 2))));
  const char* const runs[] = {
      "-mix 50",
      "-rsmp",
      "-cut 0.1 0.9",
      "-cutm 2 0.1 0.3 0.5 0.77",
      "-addspc 0.5 0.25",
      "-phinv -addspc 0.5 0.25",
      "-mix 50 -rsmp -addspc 0.1 0.1 -buf 4",
      "-rsmp -cutm 2 0.1 0.3 0.5 0.77 -buf 8",
  };
  for (const char* options : runs) {
    SCOPED_TRACE(options);
    RunResult file = Sondrix(dir, options, "file.wav");
    ASSERT_EQ(file.exit_status, 0) << FromCp932(file.err);
    const ParsedWav expected = ParseWav(dir.Read("file.wav"));
    ASSERT_TRUE(expected.ok) << expected.error;

    RunResult stream = Sondrix(dir, options, "stdout");
    ASSERT_EQ(stream.exit_status, 0) << FromCp932(stream.err);
    EXPECT_EQ(ParseWav(stream.out).data_size, expected.data_size);

    // Both read the stream as it comes through a pipe.
    RunResult sox = RunProgram(dir, {"sox", "-t", "wav", "-", "-t", "raw", "-"},
                               {.stdin_data = stream.out});
    ASSERT_EQ(sox.exit_status, 0) << sox.err;
    EXPECT_EQ(sox.err, "");
    EXPECT_TRUE(sox.out == expected.data) << "sox decoded other samples";

    RunResult flac = RunProgram(dir, {"flac", "-s", "-f", "-o", "s.flac", "-"},
                                {.stdin_data = stream.out});
    ASSERT_EQ(flac.exit_status, 0) << flac.err;
    EXPECT_EQ(flac.err, "");
    RunResult decoded = RunProgram(dir, {"flac", "-d", "-s", "-f", "-o", "s.wav", "s.flac"});
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_TRUE(ParseWav(dir.Read("s.wav")).data == expected.data) << "flac decoded other samples";

    // The encoder as the pipe child gets the same stream (a Windows program
    // under wine cannot start this flac).
    if (UnderWrapper()) continue;
    RunResult piped = Sondrix(dir, options, "p", {"-pipeout", "flac -s -f -o p.flac -"});
    ASSERT_EQ(piped.exit_status, 0) << FromCp932(piped.err);
    EXPECT_FALSE(Contains(piped.err, "WARNING")) << FromCp932(piped.err);
    decoded = RunProgram(dir, {"flac", "-d", "-s", "-f", "-o", "p.wav", "p.flac"});
    ASSERT_EQ(decoded.exit_status, 0) << decoded.err;
    EXPECT_TRUE(ParseWav(dir.Read("p.wav")).data == expected.data) << "the pipe got other samples";
  }
}

// 8-bit mono with an odd number of samples: a file, and a stream that holds
// what its header says, end the data chunk with its pad byte, which the RIFF
// size counts.
TEST(StreamHeader, OddDataChunkGetsItsPadByte) {
  TempDir dir;
  std::vector<uint8_t> samples;
  for (int i = 0; i < 1001; ++i) samples.push_back(static_cast<uint8_t>(100 + i % 56));
  WavSpec layout;
  layout.channels = 1;
  layout.bits = 8;
  layout.rate = 8000;
  dir.Write("in.wav", BuildWav(layout, Pcm8(samples)));
  for (const char* options : {"", "-phinv"}) {
    SCOPED_TRACE(options);
    RunResult file = Sondrix(dir, options, "file.wav");
    ASSERT_EQ(file.exit_status, 0) << FromCp932(file.err);
    RunResult stream = Sondrix(dir, options, "stdout");
    ASSERT_EQ(stream.exit_status, 0) << FromCp932(stream.err);
    for (const std::string& bytes : {dir.Read("file.wav"), stream.out}) {
      ASSERT_EQ(bytes.size(), 44u + 1001 + 1);
      const ParsedWav w = ParseWav(bytes);
      EXPECT_EQ(w.data_size, 1001u);
      EXPECT_EQ(w.riff_size, 36u + 1001 + 1);
      EXPECT_EQ(bytes.back(), '\0');
    }
    if (HaveProgram("sox")) {
      RunResult sox = RunProgram(dir, {"sox", "-t", "wav", "-", "-n"}, {.stdin_data = stream.out});
      EXPECT_EQ(sox.err, "");
    }
  }
}

// A stream read from standard input whose header gives no length goes on
// with the largest whole-frame size; one with a length is announced exactly.
TEST(StreamHeader, InputOfUnknownLengthIsPassedOnWithThePlaceholder) {
  TempDir dir;
  const std::string data = Pcm16(Sine16(997, 12000, 44100, 1000, 2));
  struct Case {
    int64_t size_field;
    uint32_t announced;
  };
  const Case cases[] = {{0, 0xFFFFFFD8u}, {0xFFFFFFFF, 0xFFFFFFD8u}, {0x7ffff000, 0xFFFFFFD8u},
                        {-1, 4000u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size_field);
    RunResult r = RunSondrix(dir, {"-silent", "-phinv", "stdin", "stdout"},
                             {.stdin_data = BuildWav(WithDataSize(c.size_field), data)});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    ASSERT_EQ(r.out.size(), 44u + 4000);
    EXPECT_EQ(Le32At(r.out, 40), c.announced);
    EXPECT_EQ(Le32At(r.out, 4), c.announced + 36);
  }
}

}  // namespace
}  // namespace sondrix::test

namespace sondrix::test {
namespace {

// Each piece of a size or time split is a stream of its own whose header
// states that piece, also when two pieces end in one block (a piece smaller
// than a block) and across the joins of cut ranges.
TEST(StreamHeader, EveryPieceOfASplitAnnouncesItself) {
  SONDRIX_SKIP_UNDER_WRAPPER("the child is a POSIX program (sh), which a Windows program under wine cannot start");
  TempDir dir;
  dir.Write("in.wav", BuildWav({}, Pcm16(Sine16(997, 12000, 44100, 145530, 2))));  // 3.3 s
  const char* const runs[] = {
      "-split 1",
      "-split 1 -mix 50 -addspc 0.1 0.2 -buf 4",
      "-splitkbyte 100",
      "-splitbm 3 1001 50000 70001",
      "-split2 3 0.5 1 0.7 -cutm 2 0.2 1.4 1.5 3.1",
  };
  for (const char* options : runs) {
    SCOPED_TRACE(options);
    RunResult r = Sondrix(dir, options, "piece.wav", {"-pipeout", "sh -c \"cat > %f.raw\""});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    int pieces = 0;
    for (int i = 0; i < 20; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "piece-%03d.raw", i);
      if (!dir.Exists(name)) break;
      SCOPED_TRACE(name);
      const std::string bytes = dir.Read(name);
      ASSERT_GE(bytes.size(), 44u);
      EXPECT_EQ(Le32At(bytes, 40), bytes.size() - 44);
      EXPECT_EQ(Le32At(bytes, 4), bytes.size() - 8);
      std::remove(dir.File(name).c_str());
      ++pieces;
    }
    EXPECT_GT(pieces, 2);
  }
}

}  // namespace
}  // namespace sondrix::test
