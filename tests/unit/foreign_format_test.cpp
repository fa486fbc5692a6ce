/*
 * Checks that audio other than WAV is recognised by its leading bytes and that the right decoder
 * command is built to pipe it into sondrix. Sniff turns each literal into the pointer and length
 * the recogniser takes.
 */
#include "wav/foreign_format.h"

#include <gtest/gtest.h>

#include <string>

namespace sondrix {
namespace {

ForeignFormat Sniff(const std::string& head) {
  return SniffForeignFormat(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

TEST(ForeignFormat, KnownByTheirFirstBytes) {
  EXPECT_EQ(Sniff("fLaC\0\0\0\x22"), ForeignFormat::kFlac);
  EXPECT_EQ(Sniff("OggS\0\x02"), ForeignFormat::kOgg);
  EXPECT_EQ(Sniff("ID3\x04\0\0"), ForeignFormat::kMp3);
  EXPECT_EQ(Sniff("\xFF\xFB\x90\x64"), ForeignFormat::kMp3);  // MPEG-1 layer III frame
  EXPECT_EQ(Sniff("\xFF\xF1\x50\x80"), ForeignFormat::kMp4);  // ADTS AAC
  // The length is explicit because a bare literal would end at its first NUL, here at once.
  // Splitting the literal keeps the hex escape from swallowing the f.
  EXPECT_EQ(Sniff(std::string("\0\0\0\x20" "ftypM4A ", 12)), ForeignFormat::kMp4);
  EXPECT_EQ(Sniff(std::string("FORM\0\0\x10\0AIFF", 12)), ForeignFormat::kAiff);
  EXPECT_EQ(Sniff(std::string("FORM\0\0\x10\0AIFC", 12)), ForeignFormat::kAiff);
  // Not to be taken for one.
  EXPECT_EQ(Sniff("this is no WAV file\n"), ForeignFormat::kNone);
  EXPECT_EQ(Sniff(std::string("FORM\0\0\x10\08SVX", 12)), ForeignFormat::kNone);
  EXPECT_EQ(Sniff("\xFF"), ForeignFormat::kNone);
  EXPECT_EQ(Sniff(""), ForeignFormat::kNone);
}

// Plain names and - stay bare; a space, quote or $ brings single quotes. An inner quote closes
// them, adds an escaped quote and reopens them.
TEST(ForeignFormat, PipeQuotesNamesForTheShell) {
  EXPECT_EQ(DecodingPipe(ForeignFormat::kFlac, "x.flac", "out.wav", false), "flac -dc x.flac | sondrix - out.wav");
  EXPECT_EQ(DecodingPipe(ForeignFormat::kMp3, "it's.mp3", "a b.wav", false),
            "ffmpeg -loglevel error -i 'it'\\''s.mp3' -f wav - | sondrix - 'a b.wav'");
  EXPECT_EQ(DecodingPipe(ForeignFormat::kAiff, "-", "out.wav", false), "sox -t aiff - -t wav - | sondrix - out.wav");
  EXPECT_EQ(DecodingPipe(ForeignFormat::kOgg, "$HOME.ogg", "", true),
            "ffmpeg -loglevel error -i '$HOME.ogg' -f wav - | sondrix -info -");
}

}  // namespace
}  // namespace sondrix
