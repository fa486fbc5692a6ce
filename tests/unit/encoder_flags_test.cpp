/*
 * Checks how an encoder's command line is completed: when the stream header is just an estimate, a
 * known encoder gets one extra flag right after the program name. Other commands come back
 * unchanged.
 */
#include "output/encoder_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sondrix {
namespace {

using Args = std::vector<std::string>;

TEST(EncoderFlags, KnownEncodersGetTheirFlagOnceAndOnlyForAnEstimate) {
  struct Case {
    Args command;
    bool estimate;
    Args started;
  };
  // The program is recognised by the last part of its path, whatever its case and with or without
  // .EXE. The whole name must match: soxi is not taken for sox.
  const Case cases[] = {
      {{"flac", "-s", "-o", "a.flac", "-"}, true, {"flac", "--ignore-chunk-sizes", "-s", "-o", "a.flac", "-"}},
      {{"/usr/bin/sox", "-t", "wav", "-", "a.wav"}, true, {"/usr/bin/sox", "--ignore-length", "-t", "wav", "-", "a.wav"}},
      {{"C:\\tools\\FLAC.EXE", "-"}, true, {"C:\\tools\\FLAC.EXE", "--ignore-chunk-sizes", "-"}},
      {{"flac", "--ignore-chunk-sizes", "-"}, true, {"flac", "--ignore-chunk-sizes", "-"}},  // given already
      {{"flac", "-"}, false, {"flac", "-"}},                                              // exact header
      {{"lame", "-", "a.mp3"}, true, {"lame", "-", "a.mp3"}},                             // needs nothing
      {{"soxi", "-"}, true, {"soxi", "-"}},                                               // not an encoder here
      {{}, true, {}},
  };
  for (const Case& c : cases) {
    // An empty command has no element 0 to read.
    SCOPED_TRACE(c.command.empty() ? "(none)" : c.command[0]);
    EXPECT_EQ(EncoderCommand(c.command, c.estimate), c.started);
  }
  // Unknown names give a null pointer, so this must hold before the next line dereferences it.
  ASSERT_NE(KnownEncoder({"flac"}), nullptr);
  EXPECT_TRUE(KnownEncoder({"flac"})->zero_size);
  EXPECT_FALSE(KnownEncoder({"sox"})->zero_size);
  EXPECT_EQ(KnownEncoder({"ffmpeg"}), nullptr);
}

}  // namespace
}  // namespace sondrix
