// What changes from one output file to the next while the filter engine
// runs, kept by the run instead of in the settings: the piece number, the
// current names and commands, what is still to come, and the outputs claimed so far. It starts from the checked settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "settings/run_settings.h"

namespace sondrix {

struct OutputCursor {
  uint16_t split_index = 0;
  LocalTime start_time;       // of the current output (template codes)
  std::string out_name;       // what is opened: "stdout" for a pipe
  std::string out_file_name;  // the file the output makes (a pipe's named file)
  std::string exec_cmd;
  std::vector<std::string> exec_args;
  std::string pipe_cmd;
  std::vector<std::string> pipe_args;
  uint64_t total_bytes = 0;  // input bytes still to come for the outputs ahead
  OutputClaims claims;
};

inline OutputCursor FirstOutput(const RunSettings& s) {
  OutputCursor c;
  c.split_index = s.nSplitIndex;
  c.start_time = s.StartTime;
  c.out_name = s.szOutName;
  c.out_file_name = s.szOutFileName;
  c.exec_cmd = s.szExecCmd;
  c.exec_args = s.ExecArgs;
  c.pipe_cmd = s.szPipeCmd;
  c.pipe_args = s.PipeArgs;
  c.total_bytes = s.nTotalBytes;
  c.claims = s.ClaimedOutputs;
  return c;
}

// What the run leaves for the driver.
struct RunResult {
  uint32_t sat_count = 0;  // clipped samples
  double min_gain_ratio = 100.0;
  bool wrote_output = false;  // the whole input went into its outputs
};

}  // namespace sondrix
