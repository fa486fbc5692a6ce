/*
 * Recognises audio in other formats by its leading bytes and builds the shell command that decodes
 * it to WAV and pipes it into sondrix. SniffForeignFormat finds the format, from which the other
 * two functions make a display name and a command line. The command is only returned as text, not
 * run here. kNone gives an empty string from both.
 */
#include "wav/foreign_format.h"

#include <cctype>
#include <cstring>

namespace sondrix {
namespace {

bool At(const uint8_t* head, size_t size, size_t at, const char* magic) {
  const size_t n = std::strlen(magic);
  // The length test comes first, so a short head is simply no match and is not read past its end.
  return size >= at + n && std::memcmp(head + at, magic, n) == 0;
}

// A word the shell takes as it is, or the word quoted.
std::string ShellWord(const std::string& word) {
  // An empty word must be quoted, or the shell would drop the argument.
  bool plain = !word.empty();
  for (unsigned char c : word) {
    if (!(std::isalnum(c) || std::strchr("_-./+,:@%=", c) != nullptr) || c >= 0x80) plain = false;
  }
  if (plain) return word;
#ifdef _WIN32
  return "\"" + word + "\"";
#else
  std::string quoted = "'";
  // A single quote closes the quoting, is added escaped, and reopens it: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

bool IsStdin(const std::string& name) { return name == "-" || name == "stdin"; }

}  // namespace

ForeignFormat SniffForeignFormat(const uint8_t* head, size_t size) {
  if (At(head, size, 0, "fLaC")) return ForeignFormat::kFlac;
  if (At(head, size, 0, "OggS")) return ForeignFormat::kOgg;
  if (At(head, size, 0, "ID3")) return ForeignFormat::kMp3;
  if (At(head, size, 4, "ftyp")) return ForeignFormat::kMp4;
  if (At(head, size, 0, "FORM") && (At(head, size, 8, "AIFF") || At(head, size, 8, "AIFC"))) {
    return ForeignFormat::kAiff;
  }
  // An MPEG audio frame sync: layer bits 00 are ADTS AAC, the others MP3.
  if (size >= 2 && head[0] == 0xFF && (head[1] & 0xF0) == 0xF0) {
    // FF FB has layer bits 01 and gives MP3; FF F1 has 00 and gives kMp4.
    return (head[1] & 0x06) == 0 ? ForeignFormat::kMp4 : ForeignFormat::kMp3;
  }
  if (size >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) != 0) {
    return ForeignFormat::kMp3;  // MPEG 2.5
  }
  return ForeignFormat::kNone;
}

const char* ForeignFormatName(ForeignFormat format) {
  switch (format) {
    case ForeignFormat::kFlac: return "FLAC";
    case ForeignFormat::kMp3: return "MP3";
    case ForeignFormat::kOgg: return "Ogg";
    case ForeignFormat::kMp4: return "M4A/AAC";
    case ForeignFormat::kAiff: return "AIFF";
    case ForeignFormat::kNone: break;
  }
  return "";
}

std::string DecodingPipe(ForeignFormat format, const std::string& input, const std::string& output, bool info) {
  const std::string in = IsStdin(input) ? "-" : ShellWord(input);
  std::string decoder;
  switch (format) {
    case ForeignFormat::kFlac:
      decoder = "flac -dc " + in;
      break;
    case ForeignFormat::kAiff:
      // Standard input has no file extension to tell sox the type, so it is stated.
      decoder = IsStdin(input) ? "sox -t aiff - -t wav -" : "sox " + in + " -t wav -";
      break;
    case ForeignFormat::kMp3:
    case ForeignFormat::kOgg:
    case ForeignFormat::kMp4:
      // 16-bit PCM at the file's own rate, which every sondrix run reads.
      decoder = "ffmpeg -loglevel error -i " + in + " -f wav -";
      break;
    case ForeignFormat::kNone:
      return "";
  }
  // With info set, output is ignored.
  return decoder + " | sondrix " + (info ? std::string("-info -") : "- " + ShellWord(output));
}

}  // namespace sondrix
