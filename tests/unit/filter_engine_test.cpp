/*
 * Runs the filter engine on small WAV files in a temporary directory and compares what it writes
 * with samples worked out here. A test writes its input, lets Configure fill the global
 * g_Settings, changes single settings, calls RunQuietly and parses the output; clipping figures
 * come from LastEngineResult. Configure therefore has to come before the single changes, and loops
 * call it again for each run so that nothing carries over. Many runs are repeated with other
 * buffer sizes, because the output must not depend on them. The tests of StreamHeaderEstimate and
 * MedianWorksOnPcm call these functions directly, without a run.
 */
#include "engine/filter_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/output_switch.h"
#include "engine/stage_chain.h"
#include "settings/run_settings.h"
#include "support/capture.h"
#include "support/cli_runner.h"
#include "support/encoding.h"
#include "support/engine_settings.h"
#include "support/wav_builder.h"

namespace sondrix {
namespace {

using test::BuildWav;
using test::ParseWav;
using test::Pcm16;
using test::Samples16;
using test::TempDir;

// A deterministic pattern with odd values, both signs and both extremes.
std::vector<int16_t> Pattern(size_t samples) {
  std::vector<int16_t> v(samples);
  // Unsigned arithmetic wraps by definition, so the sequence is the same everywhere. The upper 16
  // bits are taken because the low bits of such a generator repeat after a short period.
  uint32_t x = 12345;
  for (size_t i = 0; i < samples; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<int16_t>(x >> 16);
  }
  if (samples > 2) {
    // Fixed values in front: both ends of the range, and -3, whose half tells rounding toward zero
    // (-1) from rounding down (-2).
    v[0] = -32768;
    v[1] = 32767;
    v[2] = -3;
  }
  return v;
}

// One block over the whole data, the same format in and out.
void Configure(const TempDir& dir, const WavFormat& format, uint32_t data_size,
               const std::string& out = "out.wav") {
  // The input format also serves as the output format. Tests that mix or resample replace
  // OutFormat afterwards.
  test::ConfigureEngineRun(dir, format, format, data_size, out);
}

// Returns the engine's result, 1 for success and 0 for failure. A caller that wants to check the
// messages passes a string for them.
int RunQuietly(std::string* err = nullptr) { return test::RunFilterEngine(err); }

std::vector<int16_t> Halved(const std::vector<int16_t>& in) {
  std::vector<int16_t> out;
  // Halves are cut toward zero, as the engine is expected to do: 5 becomes 2 and -5 becomes -2.
  for (int16_t x : in) out.push_back(static_cast<int16_t>(std::trunc(0.5 * x)));
  return out;
}

TEST(FilterEngine, VolumeHalfSampleBySampleAtEveryBlockSize) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  // At -buf 4 a block is 1024 frames, giving 68 full blocks and 369 frames left over. At -buf 1024
  // the whole input fits into one block.
  const size_t frames = 70001;  // several 4 KB blocks and a short last one
  const std::vector<int16_t> in = Pattern(2 * frames);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  const std::vector<int16_t> expected = Halved(in);

  for (int32_t kb : {4, 64, 1024}) {
    Configure(dir, f, static_cast<uint32_t>(4 * frames));
    g_Settings.nBufferSize = kb * 1024;
    g_Settings.dVolume = 0.5;
    ASSERT_EQ(RunQuietly(), 1) << "-buf " << kb;
    const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100u);
    EXPECT_EQ(w.data_size, 4 * frames);
    // The RIFF size counts everything after its own field: the remaining 36 header bytes and the
    // data.
    EXPECT_EQ(w.riff_size, 4 * frames + 36);
    EXPECT_EQ(Samples16(w.data), expected) << "-buf " << kb;
    EXPECT_EQ(static_cast<int32_t>(test::LastEngineResult().sat_count), 0);
    // 100.0 is what the ratio reads when no sample has clipped.
    EXPECT_EQ(test::LastEngineResult().min_gain_ratio, 100.0);
  }
}

TEST(FilterEngine, SaturationFiguresOverTheRun) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(1, 22050, 16);
  // Doubled, these are 2000, 40000, -40000, 32766, 32768, -32768, -32770 and 60000.
  const std::vector<int16_t> in = {1000, 20000, -20000, 16383, 16384, -16384, -16385, 30000};
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 22050}, Pcm16(in)));
  Configure(dir, f, static_cast<uint32_t>(2 * in.size()));
  g_Settings.dVolume = 2.0;
  ASSERT_EQ(RunQuietly(), 1);
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  // 32768 and -32768 are beyond 32767, -32770 too; 32766 and -32768 (from
  // 16383 and -16384) pass, the exact -32768 one counts: |v| > 32767.
  EXPECT_EQ(Samples16(w.data),
            (std::vector<int16_t>{2000, 32766, -32766, 32766, 32766, -32766, -32766, 32766}));
  // Counted are 40000, -40000, 32768, -32768, -32770 and 60000. In the file a clipped sample looks
  // the same as the 32766 that passed, so the count is what tells them apart.
  EXPECT_EQ(static_cast<int32_t>(test::LastEngineResult().sat_count), 6);
  // The largest value, 60000, sets the ratio: the gain that would have brought it down to 32767.
  EXPECT_DOUBLE_EQ(test::LastEngineResult().min_gain_ratio, 32767.0 / 60000.0);
}

TEST(FilterEngine, CutBlocksJoinIntoOneOutput) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const std::vector<int16_t> in = Pattern(2 * 3000);
  // A chunk after the data must never be read.
  dir.Write("in.wav", BuildWav({}, Pcm16(in)) + std::string("LIST\x08\0\0\0junkjunk", 16));
  Configure(dir, f, 12000);
  g_Settings.nBufferSize = 4096;
  g_Settings.nCutBlocks = 2;
  // Block starts are positions in the file, header included. 400 bytes are 200 samples, which is
  // why the expected data starts at sample 200.
  g_Settings.nCutStartByte[0] = 44 + 400;
  g_Settings.nCutSizeByte[0] = 4000;
  g_Settings.nCutStartByte[1] = 44 + 8000;
  g_Settings.nCutSizeByte[1] = 4000;  // to the end of the data
  // The sum of both blocks, set by hand because the test fills in the blocks itself.
  g_Settings.nTotalBytes = 8000;
  g_Settings.dVolume = 0.5;
  ASSERT_EQ(RunQuietly(), 1);
  // 4000 bytes are 2000 samples, so the first block is samples 200 to 2199. The second starts at
  // sample 4000, byte 8000 of the data.
  std::vector<int16_t> expected(in.begin() + 200, in.begin() + 2200);
  expected.insert(expected.end(), in.begin() + 4000, in.end());
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(w.data_size, 8000u);
  EXPECT_EQ(Samples16(w.data), Halved(expected));
}

TEST(FilterEngine, MixDownSegmentEndsExactlyAtItsLength) {
  // Two input bytes per output byte: the fills must still stop at the cut.
  TempDir dir;
  // Input goes on past the cut, so an engine that stopped by the bytes written would read too
  // much: 3333 frames are 13332 bytes in but 6666 bytes out.
  const size_t frames = 5000, kept = 3333;
  const std::vector<int16_t> in = Pattern(2 * frames);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  for (int32_t kb : {4, 64}) {
    Configure(dir, MakeWavFormat(2, 44100, 16), static_cast<uint32_t>(4 * frames));
    RunSettings& s = g_Settings;
    s.OutFormat = MakeWavFormat(1, 44100, 16);
    s.bMix = true;
    s.nMixLevel = 50;
    s.nBufferSize = kb * 1024;
    // The block and the total must agree, so both are shortened together.
    s.nCutSizeByte[0] = s.nTotalBytes = static_cast<uint32_t>(4 * kept);
    ASSERT_EQ(RunQuietly(), 1);
    const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
    std::vector<int16_t> expected;
    for (size_t j = 0; j < kept; ++j) {
      // Written with the weights and the factor 0.01, not as a plain average: 0.01 is not exact in
      // binary, and after truncation a tiny difference can become a whole step.
      const double mixed = (50.0 * in[2 * j + 1] + 50.0 * in[2 * j]) * 0.01;
      expected.push_back(static_cast<int16_t>(std::trunc(mixed)));
    }
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(Samples16(w.data), expected) << "-buf " << kb;
  }
}

TEST(FilterEngine, GeneratedSilenceIsTheZeroLevelOfEightBits) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(1, 8000, 8);
  Configure(dir, f, 8000);
  g_Settings.bNoSignal = true;
  g_Settings.szInName = "nosignal";
  // No input file is written for this test, so there is no header to skip.
  g_Settings.nCutStartByte[0] = 0;
  g_Settings.dVolume = 0.5;
  g_Settings.nBufferSize = 4096;
  ASSERT_EQ(RunQuietly(), 1);
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(w.bits, 8);
  // 8-bit samples are unsigned with their zero level at 128 (0x80). Zero bytes would be full
  // negative deflection.
  EXPECT_EQ(w.data, std::string(8000, '\x80'));
}

TEST(FilterEngine, SilenceAtBothEndsIsCountedInTheHeader) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const std::vector<int16_t> in = Pattern(2 * 500);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  Configure(dir, f, 2000);
  // Both silences are whole 4-byte frames, so the data between them stays aligned: 400 + 2000 +
  // 800 = 3200.
  g_Settings.nAddSpcHeadBytes = 400;
  g_Settings.nAddSpcTailBytes = 800;
  g_Settings.dVolume = 0.5;
  ASSERT_EQ(RunQuietly(), 1);
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  EXPECT_EQ(w.data_size, 3200u);
  ASSERT_EQ(w.data.size(), 3200u);
  EXPECT_EQ(w.data.substr(0, 400), std::string(400, '\0'));
  EXPECT_EQ(Samples16(w.data.substr(400, 2000)), Halved(in));
  EXPECT_EQ(w.data.substr(2400), std::string(800, '\0'));
}

TEST(FilterEngine, StreamGetsOneHeaderWithTheEstimateFirst) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const std::vector<int16_t> in = Pattern(2 * 5000);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  Configure(dir, f, 20000, "stdout");
  g_Settings.szOutName = "stdout";
  g_Settings.bStdout = true;
  g_Settings.nAddSpcTailBytes = 40;
  g_Settings.dVolume = 0.5;
  // Takes over file descriptor 1, where the engine writes the stream. The capture is stopped
  // before any assertion, since the test framework reports on standard output as well.
  test::FdCapture out(1);
  const int result = RunQuietly();
  const std::string stream = out.Stop();
  ASSERT_EQ(result, 1);
  // Exactly one header, the data and the tail. A second header written at the end would make the
  // stream longer.
  ASSERT_EQ(stream.size(), 44u + 20000 + 40);
  EXPECT_EQ(stream.substr(0, 4), "RIFF");
  const test::ParsedWav w = ParseWav(stream);
  EXPECT_EQ(w.data_size, 20040u);  // total bytes + tail silence
  EXPECT_EQ(Samples16(w.data.substr(0, 20000)), Halved(in));
}

// The header of a stream states the bytes the input becomes: per input frame
// one output frame (mono with -mix), round(frames * 44100 / 48000) with
// -rsmp, both silences.
TEST(StreamHeaderEstimate, AnnouncesTheBytesTheInputBecomes) {
  struct Case {
    const char* name;
    uint32_t total, head, tail;
    bool mix, resample;
    uint32_t expected;
  };
  // For the last case, data size plus 36 must fit into 32 bits, which allows at most 0xFFFFFFDB.
  // Rounded down to 4-byte frames that is 0xFFFFFFD8.
  const Case cases[] = {
      {"copy", 1000, 0, 0, false, false, 1000},
      {"silences", 1000, 400, 800, false, false, 2200},
      {"mix", 1000, 0, 0, true, false, 500},
      // 62400 frames: 57330 frames.
      {"resampled", 249600, 0, 0, false, true, 229320},
      // 150 frames: 137.8, so 138 frames.
      {"resampled, fewer frames than taps", 600, 0, 0, false, true, 552},
      // 168 frames: 154.35, so 154 mono frames, and 8 + 8 silence bytes.
      {"resampled and mixed", 672, 8, 8, true, true, 324},
      {"never past the RIFF limit", 0xFFFFFF00u, 0x1000, 0x1000, false, false, 0xFFFFFFD8u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRunSettings();
    RunSettings& s = g_Settings;
    // 44100 / 48000 is 147 / 160, so 62400 frames become exactly 57330, or 229320 bytes.
    s.InFormat = MakeWavFormat(2, c.resample ? 48000 : 44100, 16);
    s.OutFormat = MakeWavFormat(c.mix ? 1 : 2, 44100, 16);
    s.bMix = c.mix;
    s.bResample = c.resample;
    s.nTotalBytes = c.total;
    s.nAddSpcHeadBytes = c.head;
    s.nAddSpcTailBytes = c.tail;
    // The last argument is the number of bytes that earlier pieces have taken; 0 means the first
    // piece.
    EXPECT_EQ(StreamHeaderEstimate(s, FirstOutput(s), s.nSplitBytes, s.nTotalBytes, 0), c.expected);
    // A later piece: what the run makes less what the pieces before took.
    if (c.expected > 2000 && c.expected < 0xFFFFFFD8u) {
      // The case at the limit is left out: its real total is more than 1000 bytes above the limit,
      // so a later piece would still be announced with the limit.
      EXPECT_EQ(StreamHeaderEstimate(s, FirstOutput(s), s.nSplitBytes, s.nTotalBytes, 1000),
                c.expected - 1000);
    }
  }
}

// A stream on standard input whose header gives no length is passed on with
// the largest whole-frame size; one with a length is announced exactly.
TEST(StreamHeaderEstimate, UnknownLengthGetsThePlaceholder) {
  ResetRunSettings();
  RunSettings& s = g_Settings;
  s.bStdin = s.bEndless = true;
  s.InFormat = s.OutFormat = MakeWavFormat(1, 8000, 8);
  // All four sizes count as "length not given". The result 0xFFFFFFDA is the largest even size
  // that still fits after 36 is added.
  for (uint32_t size : {0u, 0xFFFFFFFFu, 0x7ffff000u, 0x80000000u}) {
    s.nDataSize = s.nTotalBytes = size;
    EXPECT_EQ(StreamHeaderEstimate(s, FirstOutput(s), s.nSplitBytes, s.nTotalBytes, 0), 0xFFFFFFDAu) << size;
  }
  // A plausible length is passed on as it is, here even an odd one.
  s.nDataSize = s.nTotalBytes = 1001;
  EXPECT_EQ(StreamHeaderEstimate(s, FirstOutput(s), s.nSplitBytes, s.nTotalBytes, 0), 1001u);
}

TEST(FilterEngine, SplitBySizeLosesNoSampleAtTheSwitch) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const std::vector<int16_t> in = Pattern(2 * 5000);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));
  // The caller names the first piece. The later names continue the number from szOutArg.
  Configure(dir, f, 20000, "out-000.wav");
  g_Settings.szOutArg = dir.File("out.wav");
  g_Settings.bSplit = true;
  // 7000 bytes are 1750 whole frames but no multiple of the 4096-byte buffer, so each switch falls
  // inside a block.
  g_Settings.nSplitBytes = 7000;
  g_Settings.nBufferSize = 4096;
  g_Settings.dVolume = 0.5;
  ASSERT_EQ(RunQuietly(), 1);
  std::vector<int16_t> joined;
  const uint32_t sizes[] = {7000, 7000, 6000};
  for (int i = 0; i < 3; ++i) {
    const std::string name = "out-00" + std::to_string(i) + ".wav";
    ASSERT_TRUE(dir.Exists(name)) << name;
    const test::ParsedWav w = ParseWav(dir.Read(name));
    EXPECT_EQ(w.data_size, sizes[i]) << name;
    const std::vector<int16_t> part = Samples16(w.data);
    joined.insert(joined.end(), part.begin(), part.end());
  }
  // The last piece is shorter than the limit, and no further empty file may follow it.
  EXPECT_FALSE(dir.Exists("out-003.wav"));
  EXPECT_EQ(joined, Halved(in));
}

TEST(FilterEngine, LookAheadStagesGiveTheSameOutputAtEveryBlockSize) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  const size_t frames = 9000;
  std::vector<int16_t> in = test::Sine16(1000.0, 8000.0, 44100, frames, 2);
  const std::vector<int16_t> noise = Pattern(2 * frames);
  // The noise is reduced to at most 2048 in size, so with the sine's 8000 the sum stays well
  // inside 16 bits.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(in[i] + noise[i] / 16);
  dir.Write("in.wav", BuildWav({}, Pcm16(in)));

  struct Variant {
    const char* name;
    bool fir, iir, adp, train, med_dyn;
  };
  for (const Variant& v : {Variant{"fir", true, false, false, false, false},
                           Variant{"fir+iir+adp", true, true, true, false, false},
                           Variant{"adp with training", false, false, true, true, false},
                           Variant{"fir+median+compressor", true, false, false, false, true}}) {
    std::string reference;
    for (int32_t kb : {4, 64, 1024}) {
      Configure(dir, f, static_cast<uint32_t>(4 * frames));
      RunSettings& s = g_Settings;
      s.nBufferSize = kb * 1024;
      s.bFir = v.fir;
      s.nFilterType = 0;
      s.nCutoff = 4000;
      s.bIir = v.iir;
      s.bAdp = v.adp;
      s.bAdpTrain = v.train;
      // Length plus lateness gives 131 frames of look-ahead, which fits into the 1024 frames of
      // the smallest buffer. A reach beyond one block would be refused.
      s.nAdpLength = 31;
      s.nAdpLate = 100;
      s.bMedian = s.bDyn = v.med_dyn;
      s.nMedLength = 5;
      s.dDynX = 0.1;
      s.dDynY = 0.2;
      s.dDynMax = 0.9;
      ASSERT_EQ(RunQuietly(), 1) << v.name << " -buf " << kb;
      const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
      ASSERT_EQ(w.data_size, 4 * frames) << v.name;
      // The first run, at -buf 4, supplies the reference for the larger buffers.
      if (reference.empty()) {
        reference = w.data;
        // Without this the comparison would also pass if the stages had been skipped at every
        // size.
        EXPECT_NE(Samples16(w.data), in) << v.name << ": the stages changed nothing";
      } else {
        EXPECT_EQ(w.data, reference) << v.name << ": -buf " << kb << " differs from -buf 4";
      }
    }
  }
}

// The median alone takes its samples from the PCM bytes read; with a zero
// offset ahead of it they go through the doubles. Both must write the same
// file (also once normalised by its peak) and the same clipping figures, at
// every block size, for every packed format, with full-scale runs in the
// input so that some medians clip.
TEST(FilterEngine, TheMedianAloneOnThePcmGivesWhatTheDoublesGive) {
  TempDir dir;
  const size_t frames = 20011;
  for (uint16_t bits : {16, 8}) {
    for (uint16_t channels : {2, 1}) {
      const WavFormat f = MakeWavFormat(channels, 22050, bits);
      std::vector<int16_t> x = Pattern(channels * frames);
      // Even in stereo these 40 samples are 20 frames per channel, more than the longest median of
      // 15, so some medians are sure to be the extreme value itself.
      for (size_t i = 3000; i < 3040; ++i) x[i] = -32768;
      for (size_t i = 9000; i < 9010; ++i) x[i] = 32767;
      std::string data;
      if (bits == 16) {
        data = Pcm16(x);
      } else {
        std::vector<uint8_t> bytes;
        // Keeps the upper byte and moves it to the unsigned range: -32768 becomes 0 and 32767
        // becomes 255.
        for (int16_t v : x) bytes.push_back(static_cast<uint8_t>((v >> 8) + 128));
        data = test::Pcm8(bytes);
      }
      dir.Write("in.wav", BuildWav({.channels = channels, .rate = 22050, .bits = bits}, data));
      for (int32_t kb : {4, 64}) {
        for (int32_t length : {3, 5, 8, 15}) {
          // Variant 0 is the plain run, 1 switches the saturation check off, and 2 normalises by
          // the peak.
          for (int variant = 0; variant < 3; ++variant) {
            const std::string what = std::to_string(channels) + "x" + std::to_string(bits) +
                                     " -buf " + std::to_string(kb) + " -medln " +
                                     std::to_string(length) + " variant " +
                                     std::to_string(variant);
            std::string outputs[2];
            uint32_t sat[2];
            double ratio[2];
            for (int doubles = 0; doubles < 2; ++doubles) {
              Configure(dir, f, static_cast<uint32_t>(data.size()));
              RunSettings& s = g_Settings;
              s.nBufferSize = kb * 1024;
              s.bMedian = true;
              s.nMedLength = length;
              s.bSatCheck = variant != 1;
              if (variant == 2) {
                s.nNormalMode = 1;
                s.dNormalLevel = 0.7;
              }
              // An offset of zero changes no sample but is enough to make the engine leave the PCM
              // path.
              s.bOffset = doubles == 1;  // by 0 and 0
              // Makes sure the two runs really take different paths; otherwise the comparison
              // would be of one path with itself.
              ASSERT_EQ(MedianWorksOnPcm(s), doubles == 0) << what;
              ASSERT_EQ(RunQuietly(), 1) << what;
              // Read before the next pass, which writes to the same file name.
              outputs[doubles] = dir.Read("out.wav");
              sat[doubles] = test::LastEngineResult().sat_count;
              ratio[doubles] = test::LastEngineResult().min_gain_ratio;
            }
            ASSERT_EQ(outputs[0], outputs[1]) << what;
            EXPECT_EQ(sat[0], sat[1]) << what;
            EXPECT_EQ(ratio[0], ratio[1]) << what;
            if (variant == 0) {
              // The equal counts above would mean little if both were 0, so the plain run has to
              // clip somewhere.
              EXPECT_GT(sat[0], 0u) << what;
            }
          }
        }
      }
    }
  }
}

// Only the median alone at gain 1 on a kept packed format works on the PCM.
TEST(StageChain, TheMedianWorksOnThePcmOnlyWhenNothingElseChangesSamples) {
  struct Case {
    const char* what;
    // A plain function pointer, so the changes go to the settings passed in and not to captured or
    // global ones.
    void (*set)(RunSettings&);
    bool on_pcm;
  };
  // The limit for the length lies between 15 and 16. Splitting is allowed because it divides the
  // output without altering samples.
  const Case cases[] = {
      {"-med", [](RunSettings&) {}, true},
      {"-medln 3", [](RunSettings& s) { s.nMedLength = 3; }, true},
      {"-medln 15", [](RunSettings& s) { s.nMedLength = 15; }, true},
      {"-medln 16", [](RunSettings& s) { s.nMedLength = 16; }, false},
      {"-split", [](RunSettings& s) { s.bSplit = true; }, true},
      {"-vol 0.5", [](RunSettings& s) { s.dVolume = 0.5; }, false},
      {"-mix", [](RunSettings& s) { s.bMix = true; s.OutFormat = MakeWavFormat(1, 44100, 16); }, false},
      {"-rsmp", [](RunSettings& s) { s.bResample = true; }, false},
      {"-phinv", [](RunSettings& s) { s.bPhaseInvert = true; }, false},
      {"-autoofs", [](RunSettings& s) { s.bAutoOffset = true; }, false},
      {"-nosound", [](RunSettings& s) { s.nSilenceMode = 1; }, false},
      {"-addsin", [](RunSettings& s) { s.nSines = 1; }, false},
      {"-mixfile", [](RunSettings& s) { s.bMixFile = true; }, false},
      {"-lpf", [](RunSettings& s) { s.bFir = true; }, false},
      {"-dyn", [](RunSettings& s) { s.bDyn = true; }, false},
      {"-eq", [](RunSettings& s) { s.bEq = true; }, false},
      {"-adp", [](RunSettings& s) { s.bAdp = true; }, false},
      {"-mdct", [](RunSettings& s) { s.bTf = true; }, false},
      {"-iir_lpf", [](RunSettings& s) { s.bIir = true; }, false},
      {"a 3-channel input", [](RunSettings& s) {
         s.InFormat = s.OutFormat = MakeWavFormat(3, 44100, 16); }, false},
      {"no median", [](RunSettings& s) { s.bMedian = false; }, false},
  };
  for (const Case& c : cases) {
    // Fresh local settings for each case; the global ones are not touched.
    RunSettings s;
    s.InFormat = s.OutFormat = MakeWavFormat(2, 44100, 16);
    // Set before the case runs, so that the last one can switch it off again.
    s.bMedian = true;
    c.set(s);
    EXPECT_EQ(MedianWorksOnPcm(s), c.on_pcm) << c.what;
  }
}

TEST(FilterEngine, RefusesLookAheadBeyondOneBlockBeforeAnyOutput) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  dir.Write("in.wav", BuildWav({}, Pcm16(Pattern(2 * 3000))));
  Configure(dir, f, 12000);
  g_Settings.nBufferSize = 4096;  // 1024 frames
  g_Settings.bAdp = true;
  g_Settings.nAdpLength = 127;
  // 127 + 2048 = 2175 frames of 4 bytes. 8 KB hold 8192 bytes, less than the 8700 needed, so the
  // message names 16.
  g_Settings.nAdpLate = 2048;     // reaches 2175 frames ahead: 8700 bytes, so -buf 16
  std::string err;
  EXPECT_EQ(RunQuietly(&err), 0);
  EXPECT_NE(err.find(test::Cp932("-buf が小さすぎます。-buf 16 以上を指定して下さい\n")),
            std::string::npos)
      << test::FromCp932(err);
  // The check has to come before the output is opened, so a refused run leaves no file behind.
  EXPECT_FALSE(dir.Exists("out.wav"));

  // Nothing else is changed: 16384 bytes are 4096 frames, which covers the reach.
  g_Settings.nBufferSize = 16384;
  EXPECT_EQ(RunQuietly(), 1);
  EXPECT_TRUE(dir.Exists("out.wav"));
}

TEST(FilterEngine, ResamplingNeverReadsPastTheCutBlock) {
  // The written byte count runs behind the bytes read when resampling; the
  // fill must still stop at the block's end. A cut block of a file must give
  // exactly what the same bytes give as a whole file.
  TempDir dir;
  const WavFormat in_format = MakeWavFormat(2, 48000, 16);
  const WavFormat out_format = MakeWavFormat(2, 44100, 16);
  const size_t frames = 30000, kept = 17000;
  const std::vector<int16_t> in = Pattern(2 * frames);
  dir.Write("in.wav", BuildWav({.rate = 48000}, Pcm16(in)));
  dir.Write("head.wav", BuildWav({.rate = 48000}, Pcm16({in.begin(), in.begin() + 2 * kept})));

  std::string outputs[2];
  // Run 0 cuts the first 17000 frames out of the longer file; run 1 reads a file that ends there.
  // Samples read past the cut would make the two differ.
  for (int run = 0; run < 2; ++run) {
    Configure(dir, in_format, static_cast<uint32_t>(4 * (run == 0 ? frames : kept)));
    RunSettings& s = g_Settings;
    s.OutFormat = out_format;
    s.bResample = true;
    s.nBufferSize = 4096;
    if (run == 0) {
      s.nCutSizeByte[0] = s.nTotalBytes = static_cast<uint32_t>(4 * kept);
    } else {
      // Configure has set the usual input name, so it is replaced afterwards.
      s.szInName = dir.File("head.wav");
    }
    ASSERT_EQ(RunQuietly(), 1) << run;
    outputs[run] = ParseWav(dir.Read("out.wav")).data;
  }
  // 17000 frames become about 15618 at the lower rate. The bound keeps two equal but empty or far
  // too short outputs from passing.
  EXPECT_GT(outputs[1].size(), 4 * (kept * 147 / 160 - 200));  // less the filter delay
  EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(FilterEngine, PeakNormalisationUsesEachFilesOwnPeak) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(1, 8000, 16);
  const std::vector<int16_t> in = {1000, -500, 250, -1000, 3};
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  Configure(dir, f, 10);
  // The peak that counts is the one after the volume, 500 and not the input's 1000. Using the
  // input's peak would halve the gain.
  g_Settings.dVolume = 0.5;  // written peak 500
  g_Settings.nNormalMode = 1;
  g_Settings.dNormalLevel = 0.5;
  ASSERT_EQ(RunQuietly(), 1);
  const test::ParsedWav w = ParseWav(dir.Read("out.wav"));
  ASSERT_EQ(w.data_size, 10u);
  // gain = 0.5 * 32767 / 500, applied to the written samples 500 -250 125 -500 1.
  const double g = 0.5 * 32767 / 500;
  std::vector<int16_t> expected;
  for (double x : {500.0, -250.0, 125.0, -500.0, 1.0}) {
    // The gain is 32.767, so 500 becomes 16383, -250 becomes -8191 and 1 becomes 32, each cut
    // toward zero.
    expected.push_back(static_cast<int16_t>(std::trunc(x * g)));
  }
  EXPECT_EQ(Samples16(w.data), expected);
}

TEST(FilterEngine, FadesRunOnTheFinishedFile) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(1, 8000, 16);
  const std::vector<int16_t> in(400, 8000);
  dir.Write("in.wav", BuildWav({.channels = 1, .rate = 8000}, Pcm16(in)));
  Configure(dir, f, 800);
  g_Settings.dVolume = 0.5;
  // 200 bytes are 100 mono samples, so sample 50 is in the middle of the rise and sample 100 is
  // the first one at full level.
  g_Settings.nFadeInBytes = 200;
  ASSERT_EQ(RunQuietly(), 1);
  const std::vector<int16_t> out = Samples16(ParseWav(dir.Read("out.wav")).data);
  ASSERT_EQ(out.size(), 400u);
  EXPECT_EQ(out[0], 0);           // the fade starts from silence
  EXPECT_LT(out[50], 4000);       // still rising
  EXPECT_EQ(out[100], 4000);      // after the fade, the level of -vol 0.5
  EXPECT_EQ(out[399], 4000);
}

TEST(FilterEngine, APipeChildThatHadToBeKilledFailsTheRun) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  dir.Write("in.wav", BuildWav({}, Pcm16(Pattern(2 * 1000))));
  Configure(dir, f, 4000, "stdout");
  RunSettings& s = g_Settings;
  s.szOutName = "stdout";
  s.szOutFileName = dir.File("never.flac");
  s.bStdout = s.bPipeOut = true;
  s.szPipeCmd = "sleep 30";
  // The data is a mere 4000 bytes, which a usual pipe buffer takes even if nobody reads. The
  // failure shows when the engine waits for the child to end.
  s.PipeArgs = {"sleep", "30"};  // never reads its input, never ends by itself
  s.dVolume = 0.5;
  std::string err;
  EXPECT_EQ(RunQuietly(&err), 0);
  EXPECT_NE(err.find(test::Cp932("子プロセスが終了しないため停止しました")), std::string::npos)
      << test::FromCp932(err);
  // The result must not claim an output, even though the engine had data to send.
  EXPECT_FALSE(test::LastEngineResult().wrote_output);
}

TEST(FilterEngine, CharacteristicFilesOnlyOpenNoOutput) {
  TempDir dir;
  const WavFormat f = MakeWavFormat(2, 44100, 16);
  dir.Write("in.wav", BuildWav({}, Pcm16(Pattern(2 * 100))));
  Configure(dir, f, 400);
  g_Settings.bFir = true;
  g_Settings.nCutoff = 5000;
  g_Settings.bFilterOut = true;
  // Writing just the characteristic counts as success, so the return value alone does not say
  // whether audio was written; wrote_output does.
  EXPECT_EQ(RunQuietly(), 1);
  EXPECT_TRUE(dir.Exists("firchara.txt"));
  EXPECT_FALSE(dir.Exists("out.wav"));
  EXPECT_FALSE(test::LastEngineResult().wrote_output);  // so -del leaves the input alone
}

}  // namespace
}  // namespace sondrix
