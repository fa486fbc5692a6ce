// The silence block of -info: the floor and sound level of generated
// recordings with and without a DC offset and hum, and the option it
// suggests, which then splits the recording at its pauses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

constexpr uint32_t kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Three passages (3, 4 and 2 s of a 440 Hz tone whose loudness swells)
// behind each of which a pause of 3, 3 and 2 s follows; under all of it a
// noise of about 30 units, a DC offset and 50 Hz hum; stretch lengthens
// every part.
std::vector<int16_t> Recording(double dc, double hum, double stretch = 1) {
  const double parts[][2] = {{3, 1}, {3, 0}, {4, 1}, {3, 0}, {2, 1}, {2, 0}};
  std::vector<int16_t> v;
  uint32_t seed = 12345;
  size_t n = 0;
  for (const auto& part : parts) {
    const size_t frames = static_cast<size_t>(part[0] * stretch * kRate);
    for (size_t i = 0; i < frames; ++i, ++n) {
      const double t = static_cast<double>(n) / kRate;
      double noise = 0;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1664525u + 1013904223u;
        noise += (seed >> 8) / 16777216.0 - 0.5;
      }
      double x = 30.0 * noise * 1.73 + dc + hum * std::sin(2 * kPi * 50 * t);
      if (part[1] != 0) x += 8000 * std::sin(2 * kPi * 440 * t) * (0.6 + 0.4 * std::sin(2 * kPi * 3 * t));
      v.push_back(static_cast<int16_t>(std::lround(std::clamp(x, -32768.0, 32767.0))));
    }
  }
  return v;
}

const RunOptions kEnglish = {.env = kEnglishEnv};

std::string Line(const std::string& err, const std::string& name) {
  const size_t at = err.find("\n" + name + " -> ");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 5;
  return err.substr(from, err.find('\n', from) - from);
}

int KeptPieces(const TempDir& dir) {
  int n = 0;
  for (int i = 0; i < 10; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out-%03d.wav", i);
    if (dir.Exists(name)) {
      ++n;
      std::remove(dir.File(name).c_str());
    }
  }
  return n;
}

TEST(InfoSilenceCli, TheSuggestedLevelSplitsAtThePauses) {
  TempDir dir;
  struct Case {
    double dc, hum;
    std::string advice;  // what the block says raises the floor
    double stretch = 1;
  };
  const Case cases[] = {
      {0, 0, ""},
      {3000, 0, "a DC offset raises the floor"},
      {0, 2500, "hum raises the floor"},
      // Past the first minute, whose mean stands for the offset.
      {3000, 0, "a DC offset raises the floor", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("dc " + std::to_string(c.dc) + " hum " + std::to_string(c.hum) + " stretch " +
                 std::to_string(c.stretch));
    dir.Write("rec.wav", BuildWav({.channels = 1, .rate = kRate}, Pcm16(Recording(c.dc, c.hum, c.stretch))));
    const RunResult info = RunSondrix(dir, {"-info", "rec.wav"}, kEnglish);
    ASSERT_EQ(info.exit_status, 0) << info.err;
    // The block comes after the lines of today's report, in their style.
    const size_t block = info.err.find("\n\nsilence detection\n");
    ASSERT_NE(block, std::string::npos) << info.err;
    EXPECT_LT(info.err.find("RMS:"), block);
    const std::string floor = Line(info.err, "noise floor");
    const std::string sound = Line(info.err, "sound level");
    ASSERT_FALSE(floor.empty()) << info.err;
    ASSERT_FALSE(sound.empty()) << info.err;
    if (c.advice.empty()) {
      // Noise of 30 units peaks at about 4 times that: -48 dBFS or so.
      EXPECT_NEAR(std::stod(floor), -48.5, 3.0) << info.err;
      EXPECT_EQ(info.err.find("raises the floor"), std::string::npos) << info.err;
    } else {
      EXPECT_NE(info.err.find(c.advice), std::string::npos) << info.err;
    }
    const std::string suggestion = Line(info.err, "split with");
    ASSERT_FALSE(suggestion.empty()) << info.err;
    if (c.hum != 0) {
      // The filter has to run ahead of the split: a pipe of two runs.
      EXPECT_EQ(suggestion.rfind("sondrix -iir_hpf 150 rec.wav stdout | sondrix -nosound 1 ", 0), 0u)
          << suggestion;
      if (UnderWrapper()) continue;  // the suggested pipe is a POSIX shell line
      // Run as written, with the built program for "sondrix".
      std::string line;
      for (const std::string& word : Words(suggestion)) {
        line += (line.empty() ? "" : " ") + (word == "sondrix" ? std::string("\"$0\" -nv") : word);
      }
      const RunResult r = RunProgram(dir, {"sh", "-c", line, SondrixBinary()});
      ASSERT_EQ(r.exit_status, 0) << line << "\n" << r.err;
    } else {
      EXPECT_EQ(suggestion.rfind(c.dc != 0 ? "-autoofs -nosound 1 " : "-nosound 1 ", 0), 0u)
          << suggestion;
      std::vector<std::string> args = Words(suggestion);
      args.insert(args.end(), {"-nv", "rec.wav", "out.wav"});
      const RunResult r = RunSondrix(dir, args);
      ASSERT_EQ(r.exit_status, 0) << r.err;
    }
    EXPECT_EQ(KeptPieces(dir), 3) << "one piece per passage";
  }
  // Where the block advises, the level a user would guess finds no pause.
  const RunResult naive = RunSondrix(dir, {"-nv", "-nosound", "1", "300", "rec.wav", "out.wav"});
  ASSERT_EQ(naive.exit_status, 0);
  EXPECT_EQ(KeptPieces(dir), 1);
}

}  // namespace
}  // namespace sondrix::test
