#include "wav/format_body.h"

#include <cstdio>
#include <cstring>

#include "platform/message.h"

namespace sondrix {
namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The GUID of the PCM subformat after its first two bytes (the tag 0x0001).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

constexpr const char* kBadTag = N_("この形式のフォーマットには対応していません。\n");
constexpr const char* kBadTagNamed = N_("この形式のフォーマット(%s)には対応していません。\n");
constexpr const char* kBadRate = N_("指定されたサンプリング周波数(%d hz)には対応していません。\n");
constexpr const char* kBadLayout = N_("指定されたフォーマット(%d channel,%d bit)には対応していません。\n");
constexpr const char* kBadValidBits =
    N_("指定されたフォーマット(%d bit 中 有効 %d bit)には対応していません。\n");
constexpr const char* kAbnormal = N_("フォーマットが異常です。\n");
constexpr const char* kHowToPcm =
    N_("16 bit PCM (1 か 2 チャンネル) に変換すると読めます: sox in.wav -b 16 -c 2 out.wav または "
       "ffmpeg -i in.wav -c:a pcm_s16le -ac 2 out.wav\n");
constexpr const char* kHowToRate =
    N_("対応するサンプリング周波数は 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, "
       "48000 hz です。変換例: sox in.wav -r 48000 out.wav または ffmpeg -i in.wav -ar 48000 "
       "out.wav\n");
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

// "0x0003 IEEE float": the tag and, for the common ones, what it is.
std::string TagName(uint16_t tag) {
  const char* name = nullptr;
  switch (tag) {
    case 0x0002: name = "MS ADPCM"; break;
    case 0x0003: name = "IEEE float"; break;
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

bool RefuseTag(std::string* error, const std::string& what) {
  return Fail(error, Printed(kBadTagNamed, what.c_str()) + Translate(kHowToPcm));
}

// The tag of the format the samples are in: the tag itself, or for
// WAVE_FORMAT_EXTENSIBLE the PCM tag when its subformat is PCM. False, with
// the refusal, for anything else.
bool CheckTag(const uint8_t* body, uint32_t size, std::string* error) {
  const uint16_t tag = Le16(body);
  if (tag == kTagPcm) return true;
  // A body too short to name its format is broken rather than foreign.
  if (size < 16) return Fail(error, Translate(kBadTag));
  if (tag != kTagExtensible) return RefuseTag(error, Printed(kTagIs, TagName(tag).c_str()));
  if (size < kFormatBodyLooked || Le16(body + 16) < 22) {
    return RefuseTag(error, Translate(kNoExtension));
  }
  const uint8_t* guid = body + 24;
  if (std::memcmp(guid + 2, kGuidTail, sizeof kGuidTail) != 0) {
    return RefuseTag(error, Translate(kUnknownSubformat));
  }
  if (Le16(guid) != kTagPcm) {
    return RefuseTag(error, Printed(kSubformatIs, TagName(Le16(guid)).c_str()));
  }
  return true;
}

bool IsSupportedRate(uint32_t rate) {
  switch (rate) {
    case 8000: case 11025: case 12000: case 16000: case 22050: case 24000: case 32000:
    case 44100: case 48000:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool CheckProcessableFormat(const WavFormat& format, std::string* error) {
  char text[256];
  if (!IsSupportedRate(format.nSamplesPerSec)) {
    std::snprintf(text, sizeof text, Translate(kBadRate), static_cast<int>(format.nSamplesPerSec));
    return Fail(error, text);
  }
  if ((format.nChannels != 1 && format.nChannels != 2) ||
      (format.wBitsPerSample != 8 && format.wBitsPerSample != 16)) {
    std::snprintf(text, sizeof text, Translate(kBadLayout), format.nChannels, format.wBitsPerSample);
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

  if (!CheckTag(body, size, error)) return false;
  if (!CheckProcessableFormat(format, error)) {
    // The hint only for a body that really states a format.
    if (error && size >= 16) {
      *error += Translate(IsSupportedRate(format.nSamplesPerSec) ? kHowToPcm : kHowToRate);
    }
    return false;
  }
  if (format.wFormatTag == kTagExtensible && Le16(body + 18) != format.wBitsPerSample) {
    char text[256];
    std::snprintf(text, sizeof text, Translate(kBadValidBits), format.wBitsPerSample,
                  Le16(body + 18));
    return Fail(error, std::string(text) + Translate(kHowToPcm));
  }
  const WavFormat expected =
      MakeWavFormat(format.nChannels, format.nSamplesPerSec, format.wBitsPerSample);
  if (format.nAvgBytesPerSec != expected.nAvgBytesPerSec) return Fail(error, Translate(kAbnormal));
  // The block align field is not trusted: the engines divide by it and need
  // whole frames of 1, 2 or 4 bytes. The samples are plain PCM, whatever
  // header they came with.
  format = expected;
  return true;
}

}  // namespace sondrix
