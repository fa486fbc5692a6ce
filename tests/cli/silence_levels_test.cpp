// Silence levels written in dB: the same decisions as the equivalent units on
// 8- and 16-bit files, the range they are held to, and the report.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

// Sound at a fixed magnitude with two pauses: the first just below `edge`,
// the second at it. A level of edge splits at the first pause only.
std::vector<int> PausesAround(int edge, int loud) {
  std::vector<int> v;
  auto add = [&](size_t n, int magnitude) {
    for (size_t i = 0; i < n; ++i) v.push_back(i % 2 ? magnitude : -magnitude);
  };
  add(4000, loud);
  add(4000, edge - 1);
  add(4000, loud);
  add(4000, edge);
  add(4000, loud);
  return v;
}

std::vector<std::string> PieceBytes(const TempDir& dir) {
  std::vector<std::string> pieces;
  for (int i = 0;; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out-%03d.wav", i);
    if (!dir.Exists(name)) break;
    pieces.push_back(dir.Read(name));
    std::remove(dir.File(name).c_str());
  }
  return pieces;
}

TEST(SilenceLevelsCli, LevelsInDbDecideAsTheEquivalentUnits) {
  TempDir dir;
  struct Case {
    int bits;
    int edge;       // the unit level the dB level amounts to on this file
    std::string option, units, db;
  };
  // 16-bit: 32767 x 10^(-45/20) = 184.3, so samples of 184 are silent and
  // 185 sound, as for the unit level 185. 8-bit: 127 x 10^(-29/20) = 4.51,
  // as the 8-bit unit level 5 of -nosnd.
  const Case cases[] = {
      {16, 185, "-nosound", "185", "-45dB"},
      {8, 5, "-nosnd", "5", "-29dB"},
      {8, 5, "-nosnd", "5", "-29 db"},
  };
  for (const Case& c : cases) {
    const std::vector<int> v = PausesAround(c.edge, c.bits == 16 ? 8000 : 60);
    std::string data;
    if (c.bits == 16) {
      data = Pcm16(std::vector<int16_t>(v.begin(), v.end()));
    } else {
      std::vector<uint8_t> u;
      for (int x : v) u.push_back(static_cast<uint8_t>(x + 128));
      data = Pcm8(u);
    }
    dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000, .bits = static_cast<uint16_t>(c.bits)},
                                 data));
    const std::string what = c.option + " on " + std::to_string(c.bits) + " bits";
    RunResult units = RunSondrix(dir, {"-nv", c.option, "0.2", c.units, "in.wav", "out.wav"});
    ASSERT_EQ(units.exit_status, 0) << what << FromCp932(units.err);
    const std::vector<std::string> by_units = PieceBytes(dir);
    RunResult db = RunSondrix(dir, {"-nv", c.option, "0.2", c.db, "in.wav", "out.wav"});
    ASSERT_EQ(db.exit_status, 0) << what << FromCp932(db.err);
    const std::vector<std::string> by_db = PieceBytes(dir);
    EXPECT_EQ(by_units.size(), 2u) << what << ": one split, at the pause below the level";
    EXPECT_TRUE(by_db == by_units) << what << "\n" << FromCp932(db.err);
    // The report gives the level in both forms; no number warning.
    EXPECT_NE(FromCp932(db.err).find("dBFS)"), std::string::npos) << FromCp932(db.err);
    EXPECT_EQ(FromCp932(db.err).find("[警告]"), std::string::npos) << FromCp932(db.err);
  }
}

TEST(SilenceLevelsCli, LevelsInDbBeyondTheRangeAreHeldToItWithOneWarning) {
  TempDir dir;
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(std::vector<int16_t>(8000, 0))));
  struct Case {
    std::vector<std::string> options;
    std::string used;
  };
  const Case cases[] = {
      {{"-nosound", "1", "-2dB"}, "-6.0 dBFS を使います"},
      {{"-headcut2", "-130dB"}, "-100.0 dBFS を使います"},
      {{"-nosnd2", "1", "-140dB", "0dB"}, "-6.0 dBFS を使います"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-nv", "in.wav", "out.wav"});
    RunResult r = RunSondrix(dir, args);
    ASSERT_EQ(r.exit_status, 0) << FromCp932(r.err);
    const std::string err = FromCp932(r.err);
    size_t warnings = 0;
    for (size_t at = err.find("の範囲にないため"); at != std::string::npos;
         at = err.find("の範囲にないため", at + 1)) {
      ++warnings;
    }
    EXPECT_EQ(warnings, c.options.size() == 4 ? 2u : 1u) << err;
    EXPECT_NE(err.find(c.used), std::string::npos) << err;
  }
  // -6 dBFS on 16 bits: 32767 x 10^(-0.3) = 16422.
  RunResult r = RunSondrix(dir, {"-nosound", "1", "-2dB", "-nv", "in.wav", "out.wav"});
  EXPECT_NE(FromCp932(r.err).find("有音レベル -> 16422 (-6.0 dBFS)"), std::string::npos)
      << FromCp932(r.err);
}

}  // namespace
}  // namespace sondrix::test
