// The input side of the check: the header of the input, or the format that
// -headofs / -nosignal give, and the information block.
#include <cstdint>
#include <string>

#include "platform/message.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"
#include "platform/file.h"
#include "wav/data_length.h"
#include "wav/format_body.h"
#include "wav/skip_stdin.h"
#include "wav/wave_header.h"

namespace sondrix {
namespace {

// A format typed on the command line gets the checks a header gets, with the
// header reader's messages: the engines rely on them.
bool CheckGivenFormat(const WavFormat& f) {
  std::string error;
  if (CheckProcessableFormat(f, &error)) return true;
  ErrorText(error);
  return false;
}

bool CheckGivenSizes(const RunSettings& s) {
  if (s.bHeadOfs && static_cast<int32_t>(s.nHeaderSize) < 0) {
    Error("-headofs のヘッダサイズに負の値が指定されています\n");
    return false;
  }
  if (s.bNoSignal) {
    if (s.nNoSignalTime < 0) {
      Error("-nosignal の時間に負の値が指定されています\n");
      return false;
    }
  }
  return true;
}

}  // namespace

bool CheckInput() {
  RunSettings& s = g_Settings;
  if (s.bHeadOfs || s.bNoSignal) {
    if (!CheckGivenFormat(s.InFormat) || !CheckGivenSizes(s)) return false;
    if (s.bStdin) {
      SkipStdin(s.nHeaderSize);  // a short stream just ends the data early
    } else if (s.bHeadOfs) {
      // Raw samples run to the end of the file: that is their length (a
      // named pipe, of size 0, keeps reading to its end).
      const int64_t size = FileSizeByName(s.szInName);
      if (size > 0) {
        const int64_t left = size > s.nHeaderSize ? size - s.nHeaderSize : 0;
        s.nDataSize = RealDataLength(0, left, s.InFormat.nBlockAlign);
      }
    }
    return true;
  }
  std::string error;
  if (!ReadWaveHeader(s.szInName, s.InFormat, &s.nDataSize, &s.nHeaderSize, &error, &s.InHeader)) {
    ErrorText(error);
    if (s.InHeader.foreign != ForeignFormat::kNone) {
      const std::string pipe = DecodingPipe(s.InHeader.foreign, s.szInName, s.szOutArg, s.bInfoOnly);
      Error("%s は %s ファイルです。デコーダで WAV にして渡せます:\n  %s\n", s.szInName.c_str(),
            ForeignFormatName(s.InHeader.foreign), pipe.c_str());
    }
    return false;
  }
  return true;
}

void PrintInputInformation() {
  const RunSettings& s = g_Settings;
  const WavFormat& f = s.InFormat;
  Message("\n入力ファイル情報\n");
  Message("チャンネル -> %u\n", static_cast<unsigned>(f.nChannels));
  Message("レート -> %u Hz\n", static_cast<unsigned>(f.nSamplesPerSec));
  Message("ビット -> %u bit\n", static_cast<unsigned>(f.wBitsPerSample));
  Message("データサイズ -> %llu byte (%.2lf Mbyte)\n", static_cast<unsigned long long>(s.nDataSize),
          static_cast<double>(s.nDataSize) / 1048576.0);
  Message("再生時間 -> %.2lf 秒 \n", static_cast<double>(s.nDataSize) / f.nAvgBytesPerSec);
  Message("ヘッダサイズ -> %u byte\n", s.nHeaderSize);
}

}  // namespace sondrix
