// The output's sample format: the input's, or the one -bits names, made one
// the encoder of -pipeout takes; and whether narrowing it needs dither.
#include <string>

#include "platform/message.h"
#include "settings/check_steps.h"
#include "settings/run_settings.h"
#include "settings/sample_format_names.h"
#include "wav/wav_format.h"

namespace sondrix {
namespace {

// The program the pipe command starts, without its directory.
std::string PipeProgram(const std::string& command) {
  size_t start = command.find_first_not_of(" \t\"");
  if (start == std::string::npos) return "";
  size_t end = command.find_first_of(" \t\"", start);
  std::string word = command.substr(start, end == std::string::npos ? end : end - start);
  const size_t slash = word.find_last_of("/\\");
  return slash == std::string::npos ? word : word.substr(slash + 1);
}

}  // namespace

bool ChooseOutputSamples(RunSettings& s) {
  if (s.nOutBits == kBadOutBits) {
    Error("-bits の指定に誤りがあります(8, 16, 24, 32, 32f, 64f のいずれかを指定して下さい)\n");
    return false;
  }
  WavFormat& out = s.OutFormat;
  if (s.nOutBits != 0) out = MakeWavFormat(out.nChannels, out.nSamplesPerSec, s.nOutBits, s.nOutTag);
  if (s.bPipeOut && IsFloat(out)) {
    const std::string program = PipeProgram(s.szPipeTemplate);
    if (program == "flac" || program == "flac.exe") {
      out = MakeWavFormat(out.nChannels, out.nSamplesPerSec, 24);
      Message("flac は浮動小数点の WAV を受け付けないため、24 bit で渡します\n");
    }
  }
  s.bDither = !s.bNoDither && !IsFloat(out) &&
              (IsFloat(s.InFormat) || out.wBitsPerSample < s.InFormat.wBitsPerSample);
  const std::string text = SampleFormatText(out.wBitsPerSample, out.wFormatTag);
  if (SameSampleFormat(out, s.InFormat)) return true;
  if (s.bDither) {
    Message("出力サンプル形式 -> %s (TPDF ディザ)\n", text.c_str());
  } else {
    Message("出力サンプル形式 -> %s\n", text.c_str());
  }
  return true;
}

}  // namespace sondrix
