/*
 * Assembles WAV files in memory from a WavSpec, generates the test signals that go into them, and
 * parses WAV bytes back into fields and data. BuildWav collects everything after the RIFF size in
 * one string, so that the size can be taken from its length. Overridden fields are written as
 * given, without being checked against the contents, and ParseWav likewise reports sizes as the
 * file states them.
 */
#include "support/wav_builder.h"

#include <cmath>
#include <cstring>

namespace sondrix::test {
namespace {

void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
uint32_t Get16(const std::string& s, size_t at) {
  // char may be signed, so each byte goes through uint8_t; otherwise 0xFF would extend its sign
  // over the higher bits.
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8);
}
uint32_t Get32(const std::string& s, size_t at) { return Get16(s, at) | (Get16(s, at + 2) << 16); }

}  // namespace

uint32_t Le32At(const std::string& bytes, size_t at) { return Get32(bytes, at); }

// Overwrites in place and never grows the string, so all four bytes from at on must exist already.
void SetLe32(std::string& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
}

std::string BuildWav(const WavSpec& layout, const std::string& data) {
  uint32_t align = layout.block_align >= 0 ? static_cast<uint32_t>(layout.block_align)
                                         : layout.channels * layout.bits / 8u;
  // Derived for 2 channels of 16 bits at 44100: 176400 bytes per second, with a block of 4 bytes.
  uint32_t byte_rate = layout.byte_rate >= 0 ? static_cast<uint32_t>(layout.byte_rate)
                                           : layout.channels * layout.bits * layout.rate / 8u;
  std::string body;
  body += "WAVE";
  body += "fmt ";
  Put32(body, layout.fmt_size);
  std::string fmt;
  Put16(fmt, layout.format_tag);
  Put16(fmt, layout.channels);
  Put32(fmt, layout.rate);
  Put32(fmt, byte_rate);
  Put16(fmt, align);
  Put16(fmt, layout.bits);
  fmt += layout.fmt_extension;
  // Makes the body as long as its size field says: a fmt_size of 18 without an extension adds two
  // zero bytes, one of 14 cuts off the bits field.
  fmt.resize(layout.fmt_size, '\0');
  body += fmt;
  for (const auto& [id, content] : layout.chunks_before_data) {
    body += id.substr(0, 4);
    Put32(body, static_cast<uint32_t>(content.size()));
    body += content;
    // The pad byte is not counted in the chunk's size field.
    if (content.size() % 2) body += '\0';
  }
  body += "data";
  // An override changes the field alone; the data bytes are still written in full.
  Put32(body, layout.data_size >= 0 ? static_cast<uint32_t>(layout.data_size)
                                  : static_cast<uint32_t>(data.size()));
  body += data;
  // Odd data is padded only when another chunk follows; otherwise the file ends with the last data
  // byte.
  if (!layout.chunks_after_data.empty() && data.size() % 2) body += '\0';
  for (const auto& [id, content] : layout.chunks_after_data) {
    body += id.substr(0, 4);
    Put32(body, static_cast<uint32_t>(content.size()));
    body += content;
    if (content.size() % 2) body += '\0';
  }
  std::string out = "RIFF";
  // The body starts at "WAVE", so the derived size leaves out the first 8 bytes of the file: 100
  // data bytes in the plain layout give 136.
  Put32(out, layout.riff_size >= 0 ? static_cast<uint32_t>(layout.riff_size)
                                 : static_cast<uint32_t>(body.size()));
  return out + body;
}

WavSpec WithChunks(std::vector<std::pair<std::string, std::string>> before,
                   std::vector<std::pair<std::string, std::string>> after) {
  WavSpec s;
  s.chunks_before_data = std::move(before);
  s.chunks_after_data = std::move(after);
  return s;
}

WavSpec WithDataSize(int64_t size) {
  WavSpec s;
  s.data_size = size;
  return s;
}

WavSpec ExtensibleSpec(uint16_t channels, uint16_t bits, uint16_t valid_bits,
                       uint16_t subformat_tag) {
  WavSpec s;
  s.format_tag = 0xFFFE;
  s.channels = channels;
  s.bits = bits;
  // 16 base bytes and the 24 appended below (2 + 2 + 4 + 2 + 14), so BuildWav neither cuts nor
  // pads the extension.
  s.fmt_size = 40;
  Put16(s.fmt_extension, 22);
  Put16(s.fmt_extension, valid_bits);
  Put32(s.fmt_extension, channels == 1 ? 0x4u : 0x3u);
  Put16(s.fmt_extension, subformat_tag);
  // The explicit length is needed because the literal starts with a zero byte, where a plain C
  // string would end.
  s.fmt_extension += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  return s;
}

std::string Pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  s.reserve(samples.size() * 2);
  for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
  return s;
}

std::string InvertedPcm16(const std::vector<int16_t>& samples) {
  std::vector<int16_t> inverted;
  inverted.reserve(samples.size());
  for (int16_t v : samples) inverted.push_back(static_cast<int16_t>(-v));
  return Pcm16(inverted);
}

std::string Pcm8(const std::vector<uint8_t>& samples) {
  return std::string(samples.begin(), samples.end());
}

std::vector<int16_t> Sine16(double freq, double amplitude, uint32_t rate, size_t frames,
                            int channels) {
  std::vector<int16_t> out;
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    // The phase starts at 0 and the value is rounded to the nearest integer, so amplitude must
    // stay within the 16-bit range.
    double v = amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(v)));
  }
  return out;
}

std::vector<int16_t> SquareBursts(const std::vector<SquareBurst>& bursts, uint32_t rate, int channels) {
  std::vector<int16_t> out;
  for (const SquareBurst& b : bursts) {
    // A fraction of a frame is dropped: 0.5 s at 11025 gives 5512 frames.
    const size_t frames = static_cast<size_t>(b.seconds * rate);
    for (size_t i = 0; i < frames; ++i) {
      // Four frames up, four down; i restarts with each burst, so every burst begins on its
      // positive half.
      const int16_t x = static_cast<int16_t>(i % 8 < 4 ? b.level : -b.level);
      for (int c = 0; c < channels; ++c) out.push_back(x);
    }
  }
  return out;
}

std::string ThreeSoundsWithPauses(uint32_t rate, int channels) {
  const std::vector<SquareBurst> sounds = {{1.3, 6000}, {1.2, 0}, {2.1, 5000}, {0.7, 0}, {1.05, 7000}, {2.5, 0}};
  return BuildWav({.channels = static_cast<uint16_t>(channels), .rate = rate},
                  Pcm16(SquareBursts(sounds, rate, channels)));
}

// Walks the chunks up to the first data chunk and ignores what lies behind it. ok needs a fmt
// chunk before the data; on failure error says why, and fields read so far keep their values.
ParsedWav ParseWav(const std::string& bytes) {
  ParsedWav w;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    w.error = "not a RIFF/WAVE file";
    return w;
  }
  w.riff_size = Get32(bytes, 4);
  size_t pos = 12;
  bool have_fmt = false;
  while (pos + 8 <= bytes.size()) {
    std::string id = bytes.substr(pos, 4);
    uint32_t size = Get32(bytes, pos + 4);
    pos += 8;
    if (id == "fmt ") {
      if (pos + 16 > bytes.size()) break;
      w.format_tag = static_cast<uint16_t>(Get16(bytes, pos));
      w.channels = static_cast<uint16_t>(Get16(bytes, pos + 2));
      w.rate = Get32(bytes, pos + 4);
      w.byte_rate = Get32(bytes, pos + 8);
      w.block_align = static_cast<uint16_t>(Get16(bytes, pos + 12));
      w.bits = static_cast<uint16_t>(Get16(bytes, pos + 14));
      have_fmt = true;
    } else if (id == "data") {
      w.data_size = size;
      // substr stops at the end of the file, so with a size field too large data is shorter than
      // data_size.
      w.data = bytes.substr(pos, size);
      w.ok = have_fmt;
      if (!have_fmt) w.error = "data before fmt";
      return w;
    }
    // Steps over the pad byte of an odd chunk too: size 5 moves on by 6.
    pos += size + (size % 2);
  }
  w.error = "no data chunk";
  return w;
}

std::vector<int16_t> Samples16(const std::string& data) {
  // An odd last byte is ignored.
  std::vector<int16_t> out(data.size() / 2);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<int16_t>(Get16(data, 2 * i));
  return out;
}

}  // namespace sondrix::test
