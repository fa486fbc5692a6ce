// The input's LIST/INFO (title, artist) and bext chunks travel into every
// file output, each piece of a split with bext's time reference at its own
// start; streams keep the canonical header. Read back with ffprobe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"

namespace sondrix::test {
namespace {

// The tag ffprobe finds in a file ("" when none).
std::string Tag(const TempDir& dir, const std::string& file, const std::string& key) {
  RunResult r = RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries", "format_tags=" + key, "-of",
                                 "default=noprint_wrappers=1:nokey=1", file});
  std::string v = r.out;
  while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
  return v;
}

class Metadata : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffmpeg and ffprobe";
    // 3 s of 48 kHz stereo whose bext says it began 10 s after midnight.
    RunResult mk = RunProgram(dir_, {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                     "sine=frequency=440:sample_rate=48000:duration=3", "-ac", "2",
                                     "-c:a", "pcm_s24le", "-write_bext", "1", "-metadata",
                                     "time_reference=480000", "-metadata", "title=Scene 1", "-metadata",
                                     "artist=Someone", "in.wav"});
    ASSERT_EQ(mk.exit_status, 0) << mk.err;
  }
  TempDir dir_;
};

TEST_F(Metadata, EveryFileOutputCarriesTitleArtistAndTimeReference) {
  SONDRIX_SKIP_UNDER_WRAPPER("reads back with ffprobe");
  struct Case {
    std::vector<std::string> options;
    std::vector<std::pair<std::string, std::string>> files;  // name, its time reference
  };
  const Case cases[] = {
      {{}, {{"out.wav", "480000"}}},
      {{"-lpf", "3000"}, {{"out.wav", "480000"}}},
      {{"-normal_db", "-1", "-fin", "0.5"}, {{"out.wav", "480000"}}},
      // The cut begins 0.5 s in, the pieces every second of the output.
      {{"-cut", "0.5", "2.5"}, {{"out.wav", "504000"}}},
      {{"-split", "1"}, {{"out-000.wav", "480000"}, {"out-001.wav", "528000"}, {"out-002.wav", "576000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "copy" : c.options[0]);
    TempDir run;
    run.Write("in.wav", dir_.Read("in.wav"));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.wav", "out.wav"});
    RunResult r = RunSondrix(run, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    for (const auto& [file, reference] : c.files) {
      EXPECT_EQ(Tag(run, file, "title"), "Scene 1") << file;
      EXPECT_EQ(Tag(run, file, "artist"), "Someone") << file;
      EXPECT_EQ(Tag(run, file, "time_reference"), reference) << file;
      RunResult check = RunProgram(run, {"ffmpeg", "-nostdin", "-v", "warning", "-i", file, "-f", "null", "-"});
      EXPECT_EQ(check.err, "") << file;
    }
  }
}

// A stream carries none: its 16-bit header stays the canonical 44 bytes.
TEST_F(Metadata, StreamsKeepTheCanonicalHeader) {
  SONDRIX_SKIP_UNDER_WRAPPER("reads back with ffprobe");
  RunResult r = RunSondrix(dir_, {"-bits", "16", "in.wav", "stdout"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  ASSERT_GT(r.out.size(), 44u);
  EXPECT_EQ(r.out.substr(36, 4), "data");
}

TEST_F(Metadata, InformationShowsThem) {
  RunResult r = RunSondrix(dir_, {"-info", "in.wav"});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const std::string err = FromCp932(r.err);
  EXPECT_NE(err.find("\nメタデータ\nIART -> Someone\nINAM -> Scene 1\n"), std::string::npos) << err;
  EXPECT_NE(err.find("bext 時刻参照 -> 480000 サンプル (10.000 秒)\n"), std::string::npos) << err;
}

}  // namespace
}  // namespace sondrix::test
