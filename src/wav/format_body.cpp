#include "wav/format_body.h"

#include <cstdio>
#include <cstring>

#include "platform/message.h"

namespace sondrix {
namespace {

constexpr uint16_t kTagExtensible = 0xFFFE;
// The GUID of the PCM and float subformats after their first two bytes (the
// tag 0x0001 or 0x0003).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr uint32_t kLowestRate = 8000;
constexpr uint32_t kHighestRate = 384000;

constexpr const char* kBadTag = N_("この形式のフォーマットには対応していません。\n");
constexpr const char* kBadTagNamed = N_("この形式のフォーマット(%s)には対応していません。\n");
constexpr const char* kBadRate = N_("指定されたサンプリング周波数(%d hz)には対応していません。\n");
constexpr const char* kBadLayout = N_("指定されたフォーマット(%d channel,%d bit)には対応していません。\n");
constexpr const char* kBadFloat =
    N_("指定されたフォーマット(%d channel,%d bit 浮動小数点)には対応していません。\n");
constexpr const char* kBadValidBits =
    N_("指定されたフォーマット(%d bit 中 有効 %d bit)には対応していません。\n");
constexpr const char* kAbnormal = N_("フォーマットが異常です。\n");
constexpr const char* kRateRange = N_("対応するサンプリング周波数は 8000 から 384000 hz です。\n");
constexpr const char* kHowTo =
    N_("変換すると読めます: sox in.wav %s out.wav または ffmpeg -i in.wav %s out.wav\n");
// What the format is, inside kBadTagNamed.
constexpr const char* kTagIs = N_("フォーマットタグ %s");
constexpr const char* kSubformatIs = N_("WAVE_FORMAT_EXTENSIBLE, サブフォーマット %s");
constexpr const char* kNoExtension = N_("WAVE_FORMAT_EXTENSIBLE, 拡張部なし");
constexpr const char* kUnknownSubformat = N_("WAVE_FORMAT_EXTENSIBLE, 不明なサブフォーマット");

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// A text of the catalog with one argument, in the message language.
std::string Printed(const char* japanese, const char* arg) {
  char text[256];
  std::snprintf(text, sizeof text, Translate(japanese), arg);
  return text;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16);
}

// "0x0006 A-law": the tag and, for the common ones, what it is.
std::string TagName(uint16_t tag) {
  const char* name = nullptr;
  switch (tag) {
    case 0x0002: name = "MS ADPCM"; break;
    case 0x0006: name = "A-law"; break;
    case 0x0007: name = "mu-law"; break;
    case 0x0011: name = "IMA ADPCM"; break;
    case 0x0031: name = "GSM 6.10"; break;
    case 0x0050: name = "MPEG"; break;
    case 0x0055: name = "MP3"; break;
    default: break;
  }
  char text[64];
  std::snprintf(text, sizeof text, name ? "0x%04X %s" : "0x%04X", tag, name);
  return text;
}

bool RateInRange(uint32_t rate) { return rate >= kLowestRate && rate <= kHighestRate; }
bool LayoutReadable(uint32_t channels) { return channels == 1 || channels == 2; }

bool BitsReadable(uint16_t tag, uint32_t bits) {
  if (tag == kTagFloat) return bits == 32 || bits == 64;
  return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// What to change, so that sox and ffmpeg typed as printed make a readable
// file: only the properties that are not, the others are kept. encoding_ok
// false means the samples must become integer PCM (or float of 32 bits for
// float of another width).
std::string HowToConvert(const WavFormat& f, bool encoding_ok) {
  std::string sox, ffmpeg;
  auto add = [](std::string& to, const std::string& what) {
    if (!to.empty()) to += ' ';
    to += what;
  };
  if (!encoding_ok) {
    if (f.wFormatTag == kTagFloat) {
      add(sox, "-e floating-point -b 32");
      add(ffmpeg, "-c:a pcm_f32le");
    } else if (f.wFormatTag == kTagPcm && f.wBitsPerSample > 16) {
      add(sox, "-e signed-integer -b 24");
      add(ffmpeg, "-c:a pcm_s24le");
    } else {
      add(sox, "-e signed-integer -b 16");
      add(ffmpeg, "-c:a pcm_s16le");
    }
  }
  if (!LayoutReadable(f.nChannels)) {
    add(sox, "-c 2");
    add(ffmpeg, "-ac 2");
  }
  if (!RateInRange(f.nSamplesPerSec)) {
    const char* rate = f.nSamplesPerSec < kLowestRate ? "8000" : "384000";
    add(sox, std::string("-r ") + rate);
    add(ffmpeg, std::string("-ar ") + rate);
  }
  char text[512];
  std::snprintf(text, sizeof text, Translate(kHowTo), sox.c_str(), ffmpeg.c_str());
  return text;
}

bool RefuseTag(std::string* error, const std::string& what, const WavFormat& f) {
  return Fail(error, Printed(kBadTagNamed, what.c_str()) + HowToConvert(f, false));
}

// The tag of the format the samples are in: PCM or float, also when a
// WAVE_FORMAT_EXTENSIBLE header says so by its subformat. False, with the
// refusal, for anything else.
bool CheckTag(const uint8_t* body, uint32_t size, WavFormat& format, std::string* error) {
  const uint16_t tag = Le16(body);
  if (tag == kTagPcm || tag == kTagFloat) return true;
  // A body too short to name its format is broken rather than foreign.
  if (size < 16) return Fail(error, Translate(kBadTag));
  if (tag != kTagExtensible) return RefuseTag(error, Printed(kTagIs, TagName(tag).c_str()), format);
  if (size < kFormatBodyLooked || Le16(body + 16) < 22) {
    return RefuseTag(error, Translate(kNoExtension), format);
  }
  const uint8_t* guid = body + 24;
  if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) {
    return RefuseTag(error, Translate(kUnknownSubformat), format);
  }
  const uint16_t sub = Le16(guid);
  if (sub != kTagPcm && sub != kTagFloat) {
    return RefuseTag(error, Printed(kSubformatIs, TagName(sub).c_str()), format);
  }
  format.wFormatTag = sub;
  return true;
}

}  // namespace

bool CheckProcessableFormat(const WavFormat& format, std::string* error) {
  char text[256];
  if (!RateInRange(format.nSamplesPerSec)) {
    std::snprintf(text, sizeof text, Translate(kBadRate), static_cast<int>(format.nSamplesPerSec));
    return Fail(error, std::string(text) + Translate(kRateRange));
  }
  if (!LayoutReadable(format.nChannels) || !BitsReadable(format.wFormatTag, format.wBitsPerSample)) {
    std::snprintf(text, sizeof text, Translate(IsFloat(format) ? kBadFloat : kBadLayout),
                  format.nChannels, format.wBitsPerSample);
    return Fail(error, text);
  }
  return true;
}

bool ParseFormatBody(const uint8_t* given, uint32_t size, WavFormat& format, std::string* error) {
  // A short body leaves the rest of the record zero.
  uint8_t body[kFormatBodyLooked] = {};
  std::memcpy(body, given, size < kFormatBodyLooked ? size : kFormatBodyLooked);
  format = WavFormat();
  format.wFormatTag = Le16(body);
  format.nChannels = Le16(body + 2);
  format.nSamplesPerSec = Le32(body + 4);
  format.nAvgBytesPerSec = Le32(body + 8);
  format.nBlockAlign = Le16(body + 12);
  format.wBitsPerSample = Le16(body + 14);
  format.cbSize = 0;

  const bool extensible = format.wFormatTag == kTagExtensible;
  if (!CheckTag(body, size, format, error)) return false;
  if (!CheckProcessableFormat(format, error)) {
    // The hint only for a body that really states a format.
    if (error && size >= 16) {
      *error += HowToConvert(format, BitsReadable(format.wFormatTag, format.wBitsPerSample));
    }
    return false;
  }
  // Fewer valid bits than the container (20 in 24) read as the container;
  // more than it holds is no format.
  if (extensible && Le16(body + 18) > format.wBitsPerSample) {
    char text[256];
    std::snprintf(text, sizeof text, Translate(kBadValidBits), format.wBitsPerSample,
                  Le16(body + 18));
    return Fail(error, std::string(text) + HowToConvert(format, false));
  }
  const WavFormat expected = WithLayout(format, format.nChannels, format.nSamplesPerSec);
  if (format.nAvgBytesPerSec != expected.nAvgBytesPerSec) return Fail(error, Translate(kAbnormal));
  // The block align field is not trusted: the engines divide by it and need
  // whole frames. The samples are plain PCM or float, whatever header they
  // came with.
  format = expected;
  return true;
}

}  // namespace sondrix
