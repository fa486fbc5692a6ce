// The worked examples of the README, run as they are written there: each test
// takes its command block from the README by its marker, makes the inputs the
// example names, runs the block with bash and checks what it produced.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "support/cli_runner.h"
#include "support/tone.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// The command block that follows "<!-- example: name -->" in the README.
std::string ExampleBlock(const std::string& name) {
  const std::string readme = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/README.md");
  const std::string marker = "<!-- example: " + name + " -->";
  const size_t at = readme.find(marker);
  if (at == std::string::npos) return "";
  const std::string fence = "```sh\n";
  const size_t open = readme.find(fence, at);
  if (open == std::string::npos) return "";
  const size_t body = open + fence.size();
  const size_t close = readme.find("\n```", body);
  if (close == std::string::npos) return "";
  return readme.substr(body, close - body);
}

std::string Dirname(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Runs a README block with the built sondrix (and any stand-ins in extra_path)
// first on PATH.
RunResult RunBlock(const TempDir& dir, const std::string& block, const std::string& extra_path = "",
                   const std::vector<std::string>& env = {}) {
  const char* path = std::getenv("PATH");
  std::string search = Dirname(SondrixBinary());
  if (!extra_path.empty()) search += ":" + extra_path;
  search += ":" + std::string(path ? path : "/usr/bin:/bin");
  std::vector<std::string> all = {"PATH=" + search, "SONDRIX_CHARSET=utf-8"};
  all.insert(all.end(), env.begin(), env.end());
  return RunProgram(dir, {"bash", "-e", "-o", "pipefail", "-c", block}, {.env = all, .timeout_seconds = 120});
}

void WriteWavFile(const TempDir& dir, const std::string& name, uint16_t channels, uint32_t rate,
                  const std::vector<int16_t>& samples) {
  WavSpec layout;
  layout.channels = channels;
  layout.rate = rate;
  dir.Write(name, BuildWav(layout, Pcm16(samples)));
}

int PeakOf(const std::vector<int16_t>& s) {
  int peak = 0;
  for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
  return peak;
}

// A mono 16-bit tone of the given length.
std::vector<int16_t> Tone(double freq, double amplitude, uint32_t rate, double seconds) {
  return Sine16(freq, amplitude, rate, static_cast<size_t>(rate * seconds), 1);
}

// Waits for files written by commands that sondrix does not wait for.
bool WaitFor(const std::function<bool()>& done, double seconds = 30.0) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

TEST(ReadmeExamples, EveryMarkedBlockIsFound) {
  for (const char* name : {"filter-normalise", "pipeline", "silence-split-mp3", "record-until-silence", "size-split-exec",
                           "shell-exec", "frontend", "waveout-file", "filter-characteristic", "gnuplot", "many-files-parallel",
                           "many-files-xargs", "pause-split"}) {
    EXPECT_FALSE(ExampleBlock(name).empty()) << name;
  }
}

// The manual page shows the same commands, wrapped and in roff escapes.
TEST(ReadmeExamples, ManualPageShowsTheSameCommands) {
  auto collapse = [](const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string w; in >> w;) out += (out.empty() ? "" : " ") + w;
    return out;
  };
  std::string page = ReadWholeFile(std::string(SONDRIX_SOURCE_DIR) + "/docs/sondrix.1");
  const size_t from = page.find("\n.SH EXAMPLES");
  ASSERT_NE(from, std::string::npos);
  page = page.substr(from, page.find("\n.SH ", from + 1) - from);
  std::string plain;
  for (size_t i = 0; i < page.size(); ++i) {
    if (page.compare(i, 2, "\\-") == 0) continue;  // roff minus
    if (page.compare(i, 2, "\\e") == 0) {  // roff backslash
      plain += '\\';
      ++i;
      continue;
    }
    if (page.compare(i, 4, "\\(aq") == 0) {
      plain += '\'';
      i += 3;
      continue;
    }
    plain += page[i];
  }
  plain = collapse(plain);
  for (const char* name : {"filter-normalise", "pipeline", "silence-split-mp3", "record-until-silence",
                           "size-split-exec", "shell-exec", "waveout-file", "filter-characteristic", "gnuplot",
                           "many-files-parallel", "many-files-xargs"}) {
    const std::string block = collapse(ExampleBlock(name));
    ASSERT_FALSE(block.empty()) << name;
    EXPECT_NE(plain.find(block), std::string::npos) << name << ": " << block;
  }
}

TEST(ReadmeExamples, FilterAndNormalise) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  TempDir dir;
  // A 440 Hz tone with a 15 kHz whistle of the same strength on both channels.
  const uint32_t rate = 44100;
  const size_t frames = rate * 2;
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double v = 6000.0 * std::sin(2 * M_PI * 440 * t) + 6000.0 * std::sin(2 * M_PI * 15000 * t);
    s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(v);
  }
  WriteWavFile(dir, "concert.wav", 2, rate, s);

  RunResult r = RunBlock(dir, ExampleBlock("filter-normalise"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ParsedWav out = ParseWav(dir.Read("concert-clean.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.data_size, frames * 4);
  const std::vector<int16_t> o = Samples16(out.data);
  // -1 dB of full scale: 32767 * 10^(-0.05) = 29203.6.
  EXPECT_NEAR(PeakOf(o), 29203, 2);
  const double kept = ToneAmplitude(o, 2, 0, 440, rate, 4410, 44100);
  const double whistle = ToneAmplitude(o, 2, 0, 15000, rate, 4410, 44100);
  EXPECT_GT(kept, 20000.0);
  EXPECT_LT(whistle, kept * 1e-4);
}

TEST(ReadmeExamples, ShellPipeline) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("sox") || !HaveProgram("flac")) GTEST_SKIP() << "needs sox and flac";
  TempDir dir;
  // 300 Hz on a DC offset of 3000: the high-pass must take the offset away.
  const uint32_t rate = 44100;
  std::vector<int16_t> s = Tone(300, 6000, rate, 2.0);
  for (auto& v : s) v = static_cast<int16_t>(v + 3000);
  WriteWavFile(dir, "voice.wav", 1, rate, s);
  ASSERT_EQ(RunProgram(dir, {"flac", "-s", "-o", "voice.flac", "voice.wav"}).exit_status, 0);

  RunResult r = RunBlock(dir, ExampleBlock("pipeline"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ASSERT_EQ(RunProgram(dir, {"flac", "-d", "-s", "-o", "check.wav", "voice-hp.flac"}).exit_status, 0);
  ParsedWav out = ParseWav(dir.Read("check.wav"));
  ASSERT_TRUE(out.ok) << out.error;
  ASSERT_EQ(out.data.size(), s.size() * 2);
  const std::vector<int16_t> o = Samples16(out.data);
  double mean = 0.0;
  for (size_t i = rate; i < o.size(); ++i) mean += o[i];
  mean /= static_cast<double>(o.size() - rate);
  EXPECT_LT(std::abs(mean), 50.0);  // the offset (4500 after -vol 1.5) is gone
  EXPECT_NEAR(ToneAmplitude(o, 1, 0, 300, rate, rate, rate), 9000.0, 9000.0 * 0.02);
}

TEST(ReadmeExamples, RecordingSplitAtSilencesIntoMp3s) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("lame")) GTEST_SKIP() << "needs lame";
  TempDir dir;
  // Stand-in for arecord: a CD-format stream of three passages between
  // silences, with the header arecord writes for a one-hour recording.
  const uint32_t rate = 44100;
  std::vector<int16_t> s;
  auto add = [&](double seconds, double freq) {
    const size_t frames = static_cast<size_t>(rate * seconds);
    for (size_t i = 0; i < frames; ++i) {
      const int16_t v = freq == 0 ? 0 : static_cast<int16_t>(12000 * std::sin(2 * M_PI * freq * i / rate));
      s.push_back(v);
      s.push_back(v);
    }
  };
  add(1.0, 0);
  add(1.0, 440);
  add(2.5, 0);
  add(2.0, 660);
  add(2.5, 0);
  add(4.0, 880);
  add(1.0, 0);
  WavSpec layout;
  layout.data_size = int64_t{3600} * rate * 4;
  dir.Write("stream.wav", BuildWav(layout, Pcm16(s)));
  ASSERT_EQ(::mkdir(dir.File("fake").c_str(), 0755), 0);
  dir.Write("fake/arecord", "#!/bin/sh\nexec cat '" + dir.File("stream.wav") + "'\n");
  ASSERT_EQ(::chmod(dir.File("fake/arecord").c_str(), 0755), 0);

  RunResult r = RunBlock(dir, ExampleBlock("silence-split-mp3"), dir.File("fake"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // The first passage keeps the silence before it; each later one's encoder
  // starts at its first sound. A piece ends after two seconds of the silence
  // that follows (the last one at the end of the stream).
  const double expected[] = {1.0 + 1.0 + 2.0, 2.0 + 2.0, 4.0 + 1.0};
  for (int k = 0; k < 3; ++k) {
    const std::string mp3 = "passage-00" + std::to_string(k) + ".mp3";
    ASSERT_TRUE(dir.Exists(mp3)) << mp3 << "\n" << r.err;
    const std::string wav = "decoded-" + std::to_string(k) + ".wav";
    ASSERT_EQ(RunProgram(dir, {"lame", "--decode", "--silent", mp3, wav}).exit_status, 0);
    ParsedWav d = ParseWav(dir.Read(wav));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(static_cast<double>(d.data.size()) / (rate * 4.0), expected[k], 0.1) << mp3;
  }
  EXPECT_FALSE(dir.Exists("passage-003.mp3"));
  EXPECT_FALSE(dir.Exists("passage.wav"));
}

TEST(ReadmeExamples, PauseSplitAsksTheFloorTriesAndSplitsIntoFlac) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("flac")) GTEST_SKIP() << "flac is not installed";
  TempDir dir;
  // Three passages of speech-loud tone between pauses of soft noise, the
  // last pause at the end.
  const uint32_t rate = 22050;
  std::vector<int16_t> s;
  uint32_t seed = 7;
  auto add = [&](double seconds, double freq) {
    for (size_t i = 0; i < static_cast<size_t>(rate * seconds); ++i) {
      seed = seed * 1664525u + 1013904223u;
      const double noise = static_cast<double>(seed >> 16) / 65536.0 * 60.0 - 30.0;
      const double tone = freq == 0 ? 0 : 9000 * std::sin(2 * M_PI * freq * i / rate);
      s.push_back(static_cast<int16_t>(tone + noise));
    }
  };
  add(3.0, 440);
  add(3.0, 0);
  add(4.0, 550);
  add(2.5, 0);
  add(2.0, 660);
  add(3.0, 0);
  dir.Write("talk.wav", BuildWav({.channels = 1, .rate = rate}, Pcm16(s)));

  RunResult r = RunBlock(dir, ExampleBlock("pause-split"), "", {"SONDRIX_LANG=en"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("split with -> -nosound 1 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("[002] part-002.wav"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.Exists("talk.svg"));
  // One FLAC file per passage: the tail of silence after the last makes none.
  const double expected[] = {3.0 + 2.0, 4.0 + 2.0, 2.0 + 2.0};
  for (int k = 0; k < 3; ++k) {
    const std::string flac = "part-00" + std::to_string(k) + ".flac";
    ASSERT_TRUE(dir.Exists(flac)) << flac << "\n" << r.err;
    const std::string wav = "decoded-" + std::to_string(k) + ".wav";
    ASSERT_EQ(RunProgram(dir, {"flac", "-s", "-d", "-f", "-o", wav, flac}).exit_status, 0);
    const ParsedWav d = ParseWav(dir.Read(wav));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_NEAR(static_cast<double>(d.data.size()) / (rate * 2.0), expected[k], 0.01) << flac;
  }
  EXPECT_FALSE(dir.Exists("part-003.flac"));
  EXPECT_FALSE(dir.Exists("part-000.wav")) << "the dry run writes no piece";
}

TEST(ReadmeExamples, RecordUntilSilenceStopsTheRecorder) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("sox")) GTEST_SKIP() << "needs sox";
  TempDir dir;
  // Stand-in for arecord: sox "records" a second of tone and then an hour of
  // silence into the file named last, as fast as it is read; like arecord it
  // finishes on SIGINT.
  ASSERT_EQ(::mkdir(dir.File("fake").c_str(), 0755), 0);
  dir.Write("fake/arecord",
            "#!/bin/sh\nfor last; do :; done\n"
            "exec sox -q -n -r 44100 -c 2 -b 16 -t wav \"$last\" synth 1 sine 440 pad 0 3600\n");
  ASSERT_EQ(::chmod(dir.File("fake/arecord").c_str(), 0755), 0);

  RunResult r = RunBlock(dir, ExampleBlock("record-until-silence"), dir.File("fake"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.err.find("タルボクの録音を停止します"), std::string::npos);
  ParsedWav take = ParseWav(dir.Read("take.wav"));
  ASSERT_TRUE(take.ok) << take.error;
  // The tone, ten seconds of silence, and what was in flight when the stop
  // came: far less than the hour the recorder would have gone on for.
  const double seconds = static_cast<double>(take.data_size) / (44100 * 4);
  EXPECT_GT(seconds, 11.0);
  EXPECT_LT(seconds, 60.0);
  EXPECT_EQ(take.data.size(), take.data_size);
  const std::vector<int16_t> t = Samples16(take.data);
  EXPECT_GT(ToneAmplitude(t, 2, 0, 440, 44100, 0, 44100), 10000.0);
}

TEST(ReadmeExamples, SizeSplitsWithAPostRunCommandPerPiece) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("flac")) GTEST_SKIP() << "needs flac";
  TempDir dir;
  const uint32_t rate = 8000;
  const std::vector<int16_t> s = Tone(500, 10000, rate, 150.0);  // 2400000 bytes
  WriteWavFile(dir, "long.wav", 1, rate, s);

  RunResult r = RunBlock(dir, ExampleBlock("size-split-exec"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  auto compressed = [&] {
    for (int k = 0; k < 3; ++k) {
      const std::string base = "part-00" + std::to_string(k);
      if (!dir.Exists(base + ".flac") || dir.Exists(base + ".wav")) return false;
    }
    return true;
  };
  ASSERT_TRUE(WaitFor(compressed)) << r.err;
  EXPECT_FALSE(dir.Exists("part-003.flac"));
  // The pieces, decoded and joined, are the input: 1 MB, 1 MB and the rest.
  const size_t sizes[] = {1048576, 1048576, 2400000 - 2 * 1048576};
  std::string joined;
  for (int k = 0; k < 3; ++k) {
    const std::string base = "part-00" + std::to_string(k);
    ASSERT_EQ(RunProgram(dir, {"flac", "-d", "-s", "-o", base + ".check.wav", base + ".flac"}).exit_status, 0);
    ParsedWav d = ParseWav(dir.Read(base + ".check.wav"));
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_EQ(d.data.size(), sizes[k]) << base;
    joined += d.data;
  }
  EXPECT_TRUE(joined == Pcm16(s));
}

// The shell gets the piece's name as its argument: also a name holding a
// command substitution, a ";" and quotes is only a name there.
TEST(ReadmeExamples, ShellSyntaxInThePostRunCommand) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  if (!HaveProgram("sha256sum")) GTEST_SKIP() << "needs sha256sum";
  const std::string hostile = "x$(touch PWNED); touch \"PWNED2\" 'y";
  for (const std::string& stem : {std::string("part"), hostile}) {
    SCOPED_TRACE(stem);
    TempDir dir;
    WriteWavFile(dir, "long.wav", 1, 8000, Tone(500, 10000, 8000, 12.0));
    std::string block = ExampleBlock("shell-exec");
    const size_t at = block.rfind(" part.wav");
    ASSERT_NE(at, std::string::npos);
    // The output name as bash reads it, in single quotes.
    std::string quoted = "'";
    for (char c : stem + ".wav") quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    block.replace(at + 1, 8, quoted + "'");

    RunResult r = RunBlock(dir, block);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    for (int k = 0; k < 3; ++k) {
      const std::string piece = stem + "-00" + std::to_string(k) + ".wav";
      ASSERT_TRUE(WaitFor([&] { return dir.Read(piece + ".sha256").find(piece) != std::string::npos; }))
          << piece << "\n" << r.err;
      // The shell wrote the checksum of the finished piece.
      EXPECT_EQ(RunProgram(dir, {"sha256sum", "--quiet", "-c", piece + ".sha256"}).exit_status, 0) << piece;
    }
    EXPECT_FALSE(dir.Exists(stem + "-003.wav"));
    EXPECT_FALSE(dir.Exists("PWNED"));
    EXPECT_FALSE(dir.Exists("PWNED2"));
  }
}

TEST(ReadmeExamples, FrontEndHandsOverArgumentsAndNames) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  TempDir dir;
  const std::string examples = std::string(SONDRIX_SOURCE_DIR) + "/examples";
  ASSERT_EQ(::symlink(examples.c_str(), dir.File("examples").c_str()), 0);
  const uint32_t rate = 8000;
  const std::vector<int16_t> s = Tone(300, 8000, rate, 190.0);
  WriteWavFile(dir, "take.wav", 1, rate, s);

  RunResult r = RunBlock(dir, ExampleBlock("frontend"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Three pieces named by the list, the fourth numbered; 60 s each but the last.
  const std::pair<const char*, size_t> pieces[] = {
      {"intro.wav", 960000}, {"verse.wav", 960000}, {"chorus.wav", 960000}, {"piece-003.wav", 160000}};
  std::string joined;
  for (const auto& [name, size] : pieces) {
    ParsedWav p = ParseWav(dir.Read(name));
    ASSERT_TRUE(p.ok) << name << ": " << p.error << "\n" << r.err;
    EXPECT_EQ(p.data_size, size) << name;
    joined += p.data;
  }
  EXPECT_TRUE(joined == Pcm16(s));
  EXPECT_FALSE(dir.Exists("piece-000.wav"));
  EXPECT_FALSE(dir.Exists("piece-004.wav"));
}

TEST(ReadmeExamples, PlaybackThroughAnotherAlsaDevice) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
#ifndef SONDRIX_HAVE_ALSA
  GTEST_SKIP() << "built without ALSA";
#endif
  TempDir dir;
  const std::vector<int16_t> s = Tone(440, 9000, 22050, 1.0);
  WriteWavFile(dir, "voice.wav", 1, 22050, s);

  RunResult r = RunBlock(dir, ExampleBlock("waveout-file"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // What the device got is exactly the file's samples.
  EXPECT_TRUE(dir.Read("voice.raw") == Pcm16(s));
}

// Splits "%5d %lf" style lines into their two numbers.
std::vector<std::pair<double, double>> Columns(const std::string& text) {
  std::vector<std::pair<double, double>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    double a, b;
    std::string rest;
    if (!(l >> a >> b) || (l >> rest)) return {};
    rows.emplace_back(a, b);
  }
  return rows;
}

TEST(ReadmeExamples, FilterCharacteristicForPlotting) {
  SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
  TempDir dir;
  WriteWavFile(dir, "voice.wav", 1, 44100, Tone(440, 5000, 44100, 0.5));

  RunResult r = RunBlock(dir, ExampleBlock("filter-characteristic"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_FALSE(dir.Exists("unused.wav"));

  // One line per tap; the linear-phase design is symmetric.
  const auto impulse = Columns(dir.Read("firimpulse.txt"));
  ASSERT_EQ(impulse.size(), 1023u);
  for (size_t k = 0; k < impulse.size(); ++k) {
    EXPECT_EQ(impulse[k].first, static_cast<double>(k));
    EXPECT_EQ(impulse[k].second, impulse[1022 - k].second) << k;
  }

  // Frequency in steps of 50 Hz below half the rate, response in dB.
  const auto chara = Columns(dir.Read("firchara.txt"));
  ASSERT_EQ(chara.size(), 441u);
  for (size_t i = 0; i < chara.size(); ++i) {
    ASSERT_EQ(chara[i].first, 50.0 * static_cast<double>(i));
    const double hz = chara[i].first;
    if (hz >= 500 && hz <= 3200) {
      EXPECT_NEAR(chara[i].second, 0.0, 0.1) << hz;
    } else if (hz <= 100 || hz >= 3700) {
      EXPECT_LT(chara[i].second, -60.0) << hz;
    }
  }

  // The file above is checked either way; the plot needs gnuplot.
  if (!HaveProgram("gnuplot")) GTEST_SKIP() << "needs gnuplot for the plot of firchara.txt";
  RunResult plot = RunBlock(dir, ExampleBlock("gnuplot"));
  ASSERT_EQ(plot.exit_status, 0) << plot.err;
  EXPECT_EQ(dir.Read("firchara.png").substr(0, 4), "\x89PNG");
}

// A directory of recordings, each of its own length, tone and level (one name
// with a blank), and what -normal_db -1 must make of each: trunc(x * g) with
// g = 10^(-0.05) * 32767 / peak.
class ManyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SONDRIX_SKIP_UNDER_WRAPPER("the examples are bash command lines for the Linux program and its POSIX tools");
    for (int i = 0; i < 24; ++i) {
      const std::string name = (i == 7 ? "take " : "take") + std::to_string(100 + i) + ".wav";
      const size_t frames = 22050 + 1000 * static_cast<size_t>(i);
      std::vector<int16_t> s = Sine16(200.0 + 50 * i, 1000.0 + 1100 * i, 44100, frames, 2);
      WriteWavFile(dir_, name, 2, 44100, s);
      int peak = 0;
      for (int16_t v : s) peak = std::max(peak, std::abs(static_cast<int>(v)));
      const double gain = std::pow(10.0, -1.0 * 0.05) * 32767 / peak;
      std::vector<int16_t> expected;
      for (int16_t v : s) expected.push_back(static_cast<int16_t>(std::trunc(v * gain)));
      expected_[name] = expected;
    }
  }

  // Every output holds exactly its own input, normalised, and nothing else
  // was left in either directory.
  void ExpectEachOutputFromItsOwnInput() {
    std::set<std::string> top, out;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) top.insert(e.path().filename());
    for (const auto& e : std::filesystem::directory_iterator(dir_.File("out"))) out.insert(e.path().filename());
    std::set<std::string> inputs = {"out"};
    for (const auto& [name, samples] : expected_) inputs.insert(name);
    EXPECT_EQ(top, inputs);
    inputs.erase("out");
    EXPECT_EQ(out, inputs);
    for (const auto& [name, samples] : expected_) {
      ParsedWav wav = ParseWav(dir_.Read("out/" + name));
      ASSERT_TRUE(wav.ok) << name << ": " << wav.error;
      EXPECT_EQ(wav.channels, 2) << name;
      EXPECT_EQ(wav.data_size, samples.size() * 2) << name;
      EXPECT_TRUE(Samples16(wav.data) == samples) << name;
    }
  }

  TempDir dir_;
  std::map<std::string, std::vector<int16_t>> expected_;
};

TEST_F(ManyFiles, EightRunsAtOnceWithParallel) {
  if (!HaveProgram("parallel")) GTEST_SKIP() << "needs GNU parallel";
  RunResult r = RunBlock(dir_, ExampleBlock("many-files-parallel"), "", {"PARALLEL=-j 8 --will-cite"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ExpectEachOutputFromItsOwnInput();
}

TEST_F(ManyFiles, EightRunsAtOnceWithXargs) {
  RunResult r = RunBlock(dir_, ExampleBlock("many-files-xargs"));
  ASSERT_EQ(r.exit_status, 0) << r.err;
  ExpectEachOutputFromItsOwnInput();
}

// The characteristic files have fixed names: runs that write them at the same
// time in one directory replace each other's, but each file there is always
// one run's whole file. Eight at once, filters of four lengths.
TEST_F(ManyFiles, CharacteristicFilesOfRunsAtOnceAreEachOneRunsWhole) {
  const std::vector<std::string> lengths = {"63", "255", "511", "1023"};
  std::set<std::string> impulses, charas;
  for (const std::string& n : lengths) {
    ASSERT_EQ(::mkdir(dir_.File("ref" + n).c_str(), 0755), 0);
    RunResult r = RunProgram(dir_, {SondrixBinary(), "-lpf", "1000", "-firln", n, "-firout", "../take100.wav", "x.wav"},
                             {.cwd = dir_.File("ref" + n)});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    impulses.insert(dir_.Read("ref" + n + "/firimpulse.txt"));
    charas.insert(dir_.Read("ref" + n + "/firchara.txt"));
  }
  ASSERT_EQ(impulses.size(), 4u);
  for (int round = 0; round < 4; ++round) {
    RunResult r = RunBlock(dir_, "for i in 1 2 3 4; do printf '%s\\n' 1023 63 511 255; done |"
                                 " xargs -P 8 -I{} sondrix -lpf 1000 -firln {} -firout take100.wav x.wav 2>/dev/null");
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(impulses.count(dir_.Read("firimpulse.txt")), 1u) << round;
    EXPECT_EQ(charas.count(dir_.Read("firchara.txt")), 1u) << round;
  }
  // A later run replaces them.
  RunResult r = RunProgram(dir_, {SondrixBinary(), "-lpf", "1000", "-firln", "63", "-firout", "take100.wav", "x.wav"});
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(dir_.Read("firimpulse.txt"), dir_.Read("ref63/firimpulse.txt"));
  EXPECT_EQ(dir_.Read("firchara.txt"), dir_.Read("ref63/firchara.txt"));
  // Nothing else is left behind: no run's own file.
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename();
    if (e.is_directory() || expected_.count(name)) continue;
    EXPECT_TRUE(name == "firimpulse.txt" || name == "firchara.txt") << name;
  }
}

}  // namespace
}  // namespace sondrix::test
