// An RF64 input whose data passes 4 GB is read whole on every path. The
// input is sparse: 4 GB of silence, then a 1 kHz tone in its last 4000
// frames. Each path's output ends as the same path's output of a small
// twin with the same tail (a second-aligned length, so time pieces and
// loudness blocks fall alike), and where it is lossless as the tone itself.
// Release build only: each run reads 4 GB, most write as much, one at a time
// and deleted behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

constexpr uint64_t kBigData = (uint64_t{1} << 32) + 40000;  // 1073751824 frames, 39824 past a second
constexpr uint64_t kTwinData = (39824 + 4 * 48000) * 4;
constexpr size_t kToneFrames = 4000;
constexpr uint32_t kHeader = 80;

void PutLe(std::string& s, uint64_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) s.push_back(static_cast<char>(v >> (8 * b)));
}

// 16-bit stereo frames of the tone at half scale, both channels alike.
std::vector<int16_t> Tone() {
  std::vector<int16_t> v;
  for (size_t n = 0; n < kToneFrames; ++n) {
    const auto x = static_cast<int16_t>(std::lround(16384 * std::sin(2 * M_PI * 1000 * static_cast<double>(n) / 48000)));
    v.push_back(x);
    v.push_back(x);
  }
  return v;
}

// An RF64 file of 16-bit stereo at 48 kHz (RF64, ds64, fmt, data) whose
// data, silent but for the tone at its end, is mostly a hole.
void WriteSparseRf64(const std::string& path, uint64_t data) {
  std::string h = "RF64";
  PutLe(h, 0xFFFFFFFFu, 4);
  h += "WAVEds64";
  PutLe(h, 28, 4);
  PutLe(h, data + kHeader - 8, 8);
  PutLe(h, data, 8);
  PutLe(h, data / 4, 8);
  PutLe(h, 0, 4);
  h += "fmt ";
  PutLe(h, 16, 4);
  for (auto [v, n] : {std::pair{1, 2}, {2, 2}, {48000, 4}, {192000, 4}, {4, 2}, {16, 2}}) PutLe(h, v, n);
  h += "data";
  PutLe(h, 0xFFFFFFFFu, 4);
  ASSERT_EQ(h.size(), kHeader);
  {
    std::ofstream out(path, std::ios::binary);
    out << h;
  }
  std::filesystem::resize_file(path, kHeader + data);
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(kHeader + data - kToneFrames * 4));
  out << Pcm16(Tone());
}

struct DataTail {
  std::string kind;  // "RIFF" or "RF64"
  uint64_t size = 0;
  std::string bytes;
};

// The last n bytes of a WAV file's data chunk, found by walking its chunks
// (ds64 giving the size past 4 GB).
DataTail TailOf(const std::string& path, size_t n) {
  DataTail t;
  std::ifstream in(path, std::ios::binary);
  std::string head(4096, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  in.clear();
  if (head.size() < 12) return t;
  t.kind = head.substr(0, 4);
  uint64_t ds64 = 0;
  for (size_t at = 12; at + 8 <= head.size();) {
    const std::string id = head.substr(at, 4);
    const uint32_t size = Le32At(head, at + 4);
    if (id == "ds64") ds64 = Le32At(head, at + 16) | (uint64_t{Le32At(head, at + 20)} << 32);
    if (id == "data") {
      t.size = size == 0xFFFFFFFFu && ds64 ? ds64 : size;
      if (t.size < n) return t;
      in.seekg(static_cast<std::streamoff>(at + 8 + t.size - n));
      t.bytes.assign(n, '\0');
      in.read(t.bytes.data(), static_cast<std::streamsize>(n));
      return t;
    }
    at += 8 + size + (size & 1);
  }
  return t;
}

// The samples of 16-bit data.
std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> v(bytes.size() / 2);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return v;
}

// The frames ffprobe counts in a file.
std::string ProbedFrames(const TempDir& dir, const std::string& name) {
  return RunProgram(dir, {"ffprobe", "-v", "error", "-show_entries", "stream=duration_ts", "-of",
                          "default=noprint_wrappers=1:nokey=1", name})
      .out;
}

class Rf64Input : public testing::Test {
 protected:
  void SetUp() override {
    SONDRIX_SKIP_UNDER_SANITIZER("each run reads 4 GB");
    SONDRIX_SKIP_UNDER_WRAPPER("each run reads 4 GB");
    if (!HaveProgram("ffprobe")) GTEST_SKIP() << "needs ffprobe";
    SONDRIX_SKIP_WITHOUT_ROOM(dir_.path(), 10);
    WriteSparseRf64(dir_.File("big.wav"), kBigData);
    WriteSparseRf64(dir_.File("twin.wav"), kTwinData);
  }

  // Runs the options over the big input (from `in`, "big.wav" or "stdin")
  // and over the twin, each into its own output name.
  RunResult Run(const std::vector<std::string>& options, const std::string& in, const std::string& out,
                const RunOptions& run = {}) {
    std::vector<std::string> args = {"-silent"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(in);
    args.push_back(out);
    RunOptions o = run;
    o.timeout_seconds = 110;
    return RunSondrix(dir_, args, o);
  }

  // The path over the twin gives the reference tail (of `written`, the
  // name the output takes).
  std::string TwinTail(const std::vector<std::string>& options, const std::string& written = "twin.out.wav") {
    RunResult r = Run(options, "twin.wav", "twin.out.wav");
    EXPECT_EQ(r.exit_status, 0) << FromCp932(r.err);
    return TailOf(dir_.File(written), kToneFrames * 4).bytes;
  }

  void Remove(const std::string& name) { std::filesystem::remove(dir_.File(name)); }

  TempDir dir_;
};

// The tone's bytes at the end of every output that keeps it as it is.
const std::string kToneBytes = Pcm16(Tone());

// Outputs of the whole input, past 4 GB: RF64 files that ffprobe reads
// whole, whose last frames are the twin's (and for the copy, the tone).
TEST_F(Rf64Input, WholeOutputsOfTheCopyAndFilterEngines) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
  };
  const std::vector<Case> cases = {
      {"plain copy", {}},
      // The filter engine, then normalising and fading the RF64 file in place.
      {"filter, normalise, fades", {"-lpf", "8000", "-normal_db", "-1", "-fin", "1", "-fout", "1"}},
      // The copy engine's limiter and fade.
      {"limited RMS normalising, fade", {"-normal_rms_limit", "-20", "-0.1", "200", "-fout", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string twin = TwinTail(c.options);
    RunResult r = Run(c.options, "big.wav", "out.wav");
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, "データサイズ -> 4295007296 byte (4096.04 Mbyte)\n")) << FromCp932(r.err);
    const DataTail t = TailOf(dir_.File("out.wav"), kToneFrames * 4);
    EXPECT_EQ(t.kind, "RF64");
    EXPECT_EQ(t.size, kBigData);
    EXPECT_TRUE(t.bytes == twin) << "the tail differs from the twin's";
    if (c.options.empty()) {
      EXPECT_TRUE(t.bytes == kToneBytes) << "the copy's tail is not the tone";
    }
    EXPECT_EQ(ProbedFrames(dir_, "out.wav"), std::to_string(kBigData / 4) + "\n");
    Remove("out.wav");
  }
}

// Standard input past 4 GB, redirected (measured like a file) and through a
// pipe, and the pieces of a size split, each below 4 GB and plain RIFF.
TEST_F(Rf64Input, StandardInputAndSplitPieces) {
  const std::vector<std::string> lufs = {"-normal_lufs", "-23"};
  const std::string lufs_twin = TwinTail(lufs);
  RunResult r = Run(lufs, "stdin", "out.wav", {.stdin_file = dir_.File("big.wav")});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  DataTail t = TailOf(dir_.File("out.wav"), kToneFrames * 4);
  EXPECT_EQ(t.kind, "RF64");
  EXPECT_EQ(t.size, kBigData);
  EXPECT_TRUE(t.bytes == lufs_twin) << "redirected: the tail differs from the twin's";
  Remove("out.wav");

  const std::vector<std::string> vol = {"-vol", "0.5"};
  const std::string vol_twin = TwinTail(vol);
  std::vector<std::string> piped = {"sh", "-c", "cat big.wav | exec \"$0\" \"$@\"", SondrixBinary(), "-silent",
                                    "-vol", "0.5", "stdin", "out.wav"};
  r = RunProgram(dir_, piped, {.timeout_seconds = 110});
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  t = TailOf(dir_.File("out.wav"), kToneFrames * 4);
  EXPECT_EQ(t.size, kBigData);
  EXPECT_TRUE(t.bytes == vol_twin) << "piped: the tail differs from the twin's";
  const std::vector<int16_t> got = Samples(t.bytes), tone = Tone();
  for (size_t i = 0; i < got.size(); ++i) ASSERT_LE(std::abs(got[i] - tone[i] * 0.5), 1.0) << i;
  Remove("out.wav");

  const std::vector<std::string> split = {"-splitkbyte", "2000000", "-fout", "1"};
  const std::string split_twin = TwinTail(split, "twin.out-000.wav");
  r = Run(split, "big.wav", "out.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  uint64_t sum = 0;
  for (const char* piece : {"out-000.wav", "out-001.wav", "out-002.wav"}) {
    t = TailOf(dir_.File(piece), kToneFrames * 4);
    EXPECT_EQ(t.kind, "RIFF") << piece;
    sum += t.size;
  }
  EXPECT_EQ(TailOf(dir_.File("out-000.wav"), 4).size, 2048000000u);
  EXPECT_EQ(sum, kBigData);
  EXPECT_TRUE(t.bytes == split_twin) << "the last piece's tail differs from the twin's";
  EXPECT_FALSE(dir_.Exists("out-003.wav"));
}

// Paths whose output is small read the whole input all the same: -info from
// a file and from a pipe, byte and time cuts past 4 GB, a head cut at the
// first sound, and raw samples past 4 GB.
TEST_F(Rf64Input, InformationCutsAndRawInput) {
  // The levels of the tone over all the frames, computed here.
  const std::vector<int16_t> tone = Tone();
  double squares = 0, magnitudes = 0;
  for (size_t i = 0; i < tone.size(); i += 2) {
    squares += static_cast<double>(tone[i]) * tone[i];
    magnitudes += std::abs(tone[i]);
  }
  const double frames = static_cast<double>(kBigData / 4);
  char rms[64], average[64];
  std::snprintf(rms, sizeof rms, "RMS: %.3f dB\n", 20 * std::log10(std::sqrt(squares / frames) / 32768));
  std::snprintf(average, sizeof average, "平均音量: %.3f dB\n", 20 * std::log10(magnitudes / frames / 32768));
  for (bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "-info from a pipe" : "-info");
    RunResult r = piped ? RunProgram(dir_, {"sh", "-c", "cat big.wav | exec \"$0\" -info stdin", SondrixBinary()},
                                     {.timeout_seconds = 110})
                        : RunSondrix(dir_, {"-info", "big.wav"}, {.timeout_seconds = 110});
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, "データサイズ -> 4295007296 byte (4096.04 Mbyte)\n")) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, "ピーク値: 16384  (50.00 % , -6.021 dB)\n")) << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, average)) << average << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, rms)) << rms << FromCp932(r.err);
    EXPECT_TRUE(Contains(r, "コンテナ -> RF64\n")) << FromCp932(r.err);
  }

  // Byte 4294992000 of the data is frame 176 of the tone; 3000 frames on.
  const std::string slice = kToneBytes.substr(176 * 4, 3000 * 4);
  const std::string start = std::to_string(kHeader + 4294992000ull);
  for (const std::vector<std::string>& cut : {std::vector<std::string>{"-cutb", start, "12000"},
                                              {"-cut", "22369.75", "22369.8125"},
                                              {"-cutmb", "2", "80", "400", start, "12000"}}) {
    SCOPED_TRACE(cut[0]);
    RunResult r = Run(cut, "big.wav", "cut.wav");
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::string data = ParseWav(dir_.Read("cut.wav")).data;
    EXPECT_TRUE(data == (cut[0] == "-cutmb" ? std::string(400, '\0') + slice : slice)) << data.size();
  }
  // Four bytes past the end of the data.
  RunResult r = Run({"-cutb", start, "15300"}, "big.wav", "cut.wav");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_TRUE(EndsWith(r, "コピーサイズがファイルサイズを越えています\n")) << FromCp932(r.err);

  // The silence before the first sound goes: only the tone's piece is left.
  const std::vector<std::string> headcut = {"-headcut", "8"};
  ASSERT_EQ(Run(headcut, "twin.wav", "twin.out.wav").exit_status, 0);
  r = Run(headcut, "big.wav", "out.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  // (The header keeps the room planned for the whole input.)
  const std::string kept = ParseWav(dir_.Read("out.wav")).data;
  EXPECT_TRUE(kept == ParseWav(dir_.Read("twin.out.wav")).data) << kept.size();
  EXPECT_LT(kept.size(), kToneFrames * 4 + 4);
  EXPECT_GT(kept.size(), kToneFrames * 4 - 8);

  // The same samples as raw input behind a header of 80 bytes.
  r = Run({"-headofs", "80", "48000", "2", "16", "-cutb", start, "12000"}, "big.wav", "raw.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  EXPECT_TRUE(Contains(r, "データサイズ -> 4295007296 byte (4096.04 Mbyte)\n")) << FromCp932(r.err);
  EXPECT_TRUE(ParseWav(dir_.Read("raw.wav")).data == slice);
}

// Generated silence past 4 GB, with a tone added: an RF64 file whose last
// period is its first.
TEST_F(Rf64Input, GeneratedInputPastFourGigabytes) {
  RunResult r = Run({"-nosignal", "22370", "48000", "2", "16", "-addsin", "1", "1000", "90", "0"}, "nosignal",
                    "out.wav");
  ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
  const uint64_t data = 22370ull * 192000;
  const DataTail t = TailOf(dir_.File("out.wav"), 48 * 4);
  EXPECT_EQ(t.kind, "RF64");
  EXPECT_EQ(t.size, data);
  EXPECT_EQ(ProbedFrames(dir_, "out.wav"), std::to_string(data / 4) + "\n");
  std::ifstream in(dir_.File("out.wav"), std::ios::binary);
  std::string first(48 * 4, '\0');
  in.seekg(static_cast<std::streamoff>(std::filesystem::file_size(dir_.File("out.wav")) - data));
  in.read(first.data(), static_cast<std::streamsize>(first.size()));
  EXPECT_TRUE(first == t.bytes) << "the tone's phase past 4 GB is not its phase at the start";
  EXPECT_NE(first, std::string(first.size(), '\0'));
}

}  // namespace
}  // namespace sondrix::test
