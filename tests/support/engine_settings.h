// g_Settings as the parser and the check leave them for a filter engine run,
// and the run itself.
#pragma once

#include <cstdint>
#include <string>

#include "engine/filter_engine.h"
#include "settings/run_settings.h"
#include "support/capture.h"
#include "support/cli_runner.h"
#include "wav/wav_format.h"

namespace sondrix::test {

// A plain file-to-file run of one block over the whole data of in.wav (a
// 44-byte header) in dir, into out_name in dir.
inline void ConfigureEngineRun(const TempDir& dir, const WavFormat& in, const WavFormat& out,
                               uint32_t data_size, const std::string& out_name = "out.wav") {
  ResetRunSettings();
  RunSettings& s = g_Settings;
  s.szCurDir = dir.path() + "/";
  s.szInName = dir.File("in.wav");
  s.szOutArg = s.szOutName = s.szOutFileName = dir.File(out_name);
  s.InFormat = in;
  s.OutFormat = out;
  s.nHeaderSize = 44;
  s.nDataSize = data_size;
  s.nCutBlocks = 1;
  s.nCutStartByte[0] = 44;
  s.nCutSizeByte[0] = data_size;
  s.nTotalBytes = data_size;
  s.bShowProgress = false;
}

// Runs the filter engine with its standard error captured; what it printed
// goes to err when given. Returns the engine's result.
// The result record of the last run (RunFilterEngine).
inline sondrix::RunResult& LastEngineResult() {
  static sondrix::RunResult last;
  return last;
}

inline int RunFilterEngine(std::string* err = nullptr) {
  FdCapture capture(2);
  LastEngineResult() = sondrix::RunResult();
  const int result = FilterEngine(g_Settings, LastEngineResult());
  const std::string text = capture.Stop();
  if (err) *err = text;
  return result;
}

}  // namespace sondrix::test
