// Errors name what failed and why: a file that cannot be opened or created,
// a command that cannot start, and an input that is another kind of audio
// file, with the decoding pipe that feeds it (which the test runs).
#include <gtest/gtest.h>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

std::string Tone() { return BuildWav({}, Pcm16(Sine16(440.0, 12000.0, 44100, 44100, 2))); }

TEST(ErrorCauses, FilesAndCommandsAreNamedWithTheSystemsReason) {
  SONDRIX_SKIP_UNDER_WRAPPER("the reasons are the POSIX system's texts");
  TempDir dir;
  dir.Write("in.wav", Tone());
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // the whole of stderr under -q
    int status;
  } cases[] = {
      {{"-q", "missing.wav", "out.wav"}, "ファイルをオープン出来ません\nmissing.wav: No such file or directory\n", 1},
      {{"-q", "in.wav", "nodir/x.wav"},
       "ファイル nodir/x.wav を作成出来ません\nnodir/x.wav: No such file or directory\n", 1},
      {{"-q", "-lpf", "8000", "in.wav", "nodir/x.wav"},
       "ファイル nodir/x.wav を作成出来ません\nnodir/x.wav: No such file or directory\n", 1},
      {{"-q", "-f", "nosettings.txt", "in.wav", "out.wav"},
       "設定ファイルを開けません\nnosettings.txt: No such file or directory\n", 1},
      {{"-q", "-pipeout", "nosuchenc - %a.mp3", "in.wav", "out.wav"},
       "プロセスの起動に失敗しました\nnosuchenc: No such file or directory\n", 1},
      // The post-run command does not fail the run, as before; it is named.
      {{"-q", "-exec", "nosuchcmd %a", "in.wav", "out.wav"},
       "コマンドの起動に失敗しました\nnosuchcmd: No such file or directory\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    RunResult r = RunSondrix(dir, c.args);
    EXPECT_EQ(r.exit_status, c.status);
    EXPECT_EQ(FromCp932(r.err), c.expected);
  }
}

struct Foreign {
  const char* file;
  const char* name;  // as the message names the format
  std::vector<std::string> make;  // the command that writes the file from in.wav
  const char* tool;
};

// Each format as its usual tool writes it; the printed pipe is then run as a
// user would paste it, and its output is the input's length in WAV.
TEST(ErrorCauses, ForeignAudioIsNamedWithAPipeThatWorks) {
  SONDRIX_SKIP_UNDER_WRAPPER("the pipes are run by a POSIX shell");
  for (const char* tool : {"sox", "flac", "lame", "ffmpeg"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  }
  const Foreign kFormats[] = {
      {"x.flac", "FLAC", {"flac", "-s", "-o", "x.flac", "in.wav"}, "flac"},
      {"x.mp3", "MP3", {"lame", "--silent", "in.wav", "x.mp3"}, "ffmpeg"},
      {"x.ogg", "Ogg", {"ffmpeg", "-loglevel", "error", "-i", "in.wav", "-c:a", "libvorbis", "x.ogg"}, "ffmpeg"},
      {"x.m4a", "M4A/AAC", {"ffmpeg", "-loglevel", "error", "-i", "in.wav", "-c:a", "aac", "x.m4a"}, "ffmpeg"},
      {"x.aac", "M4A/AAC", {"ffmpeg", "-loglevel", "error", "-i", "in.wav", "-c:a", "aac", "-f", "adts", "x.aac"},
       "ffmpeg"},
      {"x.aiff", "AIFF", {"sox", "in.wav", "x.aiff"}, "sox"},
  };
  TempDir dir;
  dir.Write("in.wav", Tone());
  const std::string bin_dir = SondrixBinary().substr(0, SondrixBinary().rfind('/'));
  for (const Foreign& f : kFormats) {
    SCOPED_TRACE(f.file);
    ASSERT_EQ(RunProgram(dir, f.make).exit_status, 0);
    RunResult r = RunSondrix(dir, {"-q", f.file, "my out.wav"});
    EXPECT_EQ(r.exit_status, 1);
    const std::string err = FromCp932(r.err);
    const std::string lead = "識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n" + std::string(f.file) +
                             " は " + f.name + " ファイルです。デコーダで WAV にして渡せます:\n  ";
    ASSERT_EQ(err.substr(0, lead.size()), lead) << err;
    const std::string pipe = err.substr(lead.size(), err.size() - lead.size() - 1);
    EXPECT_NE(pipe.find(f.tool), std::string::npos) << pipe;
    EXPECT_NE(pipe.find("| sondrix - 'my out.wav'"), std::string::npos) << pipe;
    RunResult ran = RunProgram(dir, {"sh", "-c", "PATH=\"$0:$PATH\"; " + pipe + " 2>/dev/null", bin_dir});
    ASSERT_EQ(ran.exit_status, 0) << pipe;
    ParsedWav out = ParseWav(dir.Read("my out.wav"));
    ASSERT_TRUE(out.ok) << out.error;
    // Lossy coders may pad a frame or so; never less than the tone.
    EXPECT_GE(out.data.size(), 44100u * 4 * 99 / 100) << pipe;
    EXPECT_LE(out.data.size(), 44100u * 4 * 105 / 100) << pipe;
  }
  // -info is told the pipe into -info.
  RunResult info = RunSondrix(dir, {"-info", "x.flac"});
  EXPECT_TRUE(Contains(info, "flac -dc x.flac | sondrix -info -\n")) << FromCp932(info.err);
}

}  // namespace
}  // namespace sondrix::test
