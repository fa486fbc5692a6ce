// The pieces a split run puts out, as they end: what a dry run lists and the
// level picture marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sondrix {

// What ended a piece.
enum class PieceEnd { kEndOfInput, kSilence, kSize, kTime, kList };

struct PieceRecord {
  int index = 0;           // the piece number of its name
  std::string name;        // the output file (for a pipe: the one the command is given)
  uint64_t start = 0;      // first frame, counted in the output stream
  uint64_t frames = 0;     // frames it holds
  PieceEnd end = PieceEnd::kEndOfInput;
  bool removed = false;    // held nothing but silence: not kept
};

// h:mm:ss.mmm, to the nearest millisecond.
std::string ClockText(uint64_t frames, uint32_t rate);

// The dry run's list: one line per piece in the order they end.
void PrintPieceList(const std::vector<PieceRecord>& pieces, uint32_t rate);

}  // namespace sondrix
