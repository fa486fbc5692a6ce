// The copy and normalise engine: copies PCM data block by block without any
// filter stage, optionally scaling it by one gain (normalisation) under a
// look-ahead limiter, or dumping it as text lines. Also rewrites a finished
// file in place (the filter engine's normalisation of each output file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "levels/normalise_mode.h"
#include "settings/run_settings.h"
#include "wav/wav_format.h"
#include "wav/wave_metadata.h"

namespace sondrix {

struct CopyJob {
  std::string szInName;               // "stdin" or "-" select standard input
  bool bHasOutName = true;            // false: rewrite the input in place
  std::string szOutName;              // "stdout" selects standard output
  std::string szPipeCmd;              // report text of the pipe command
  std::vector<std::string> PipeArgs;  // the pipe command's arguments
  std::string szOutFileName;          // file the pipe command writes (progress only)
  bool bPipeOut = false;
  WaveMetadata meta;  // the chunks a file output's header carries
  uint32_t nBufferSize = 262144;
  WavFormat fmt;
  std::vector<uint64_t> pnBlockStart;
  std::vector<uint64_t> pnBlockLength;
  // The byte after the sample data of the input: the limiter's look-ahead
  // reads up to there and sees silence beyond it, never a chunk that follows
  // the data.
  uint64_t nDataEnd = UINT64_MAX;
  uint16_t nNormalMode = NORM_NONE;
  double dNormalLevel = 0.0;
  bool bLimiter = false;
  int32_t nLimiterLength = 200;
  double dLimiterMax = -0.1;
  double dTruePeakMax = -1.0;  // dBTP ceiling of loudness normalisation
  uint32_t pnAddSilence[2] = {0, 0};  // head and tail silence bytes
  uint32_t nPipeBufferSize = 524288;
  bool bText = false;
  // Passes over the finished file follow (fades): it keeps its temporary
  // name until they are done.
  bool bPassesFollow = false;
  bool bShowProgress = true;
};

// 1 when the run finished (also when the input ended early), 0 on failure
// (the message is printed). bytes_done receives the data bytes copied.
int CopyEngine(const CopyJob& job, uint64_t* bytes_done = nullptr);

// The job that normalises a finished output file in place: one block from
// the end of the header of the given length, the limiter settings and buffer sizes from the
// settings record.
CopyJob InPlaceJob(const RunSettings& s, const std::string& file, const WavFormat& fmt,
                   uint64_t length, uint16_t mode, double level,
                   const WaveMetadata& meta = WaveMetadata());

// The copy or text run of the driver from the settings s (text selects the
// text run).
CopyJob DriverJob(const RunSettings& s, bool text);

}  // namespace sondrix
