// Cutting: the time and byte ranges of the cut options become checked byte
// blocks of the input (one block over the whole data without them).
#pragma once

#include "settings/run_settings.h"

namespace sondrix {

// Why the cut settings are refused.
enum class CutRefusal { kNone, kTailTooLong, kStartAfterEnd, kBeforePreviousEnd, kBeyondFile, kOverlap };

// The message of a refusal (translated), ending in a line end.
const char* CutRefusalText(CutRefusal refusal);

// Converts the cut settings of s (being checked) into nCutBlocks /
// nCutStartByte / nCutSizeByte and sets nTotalBytes, reporting each block as
// it goes; the caller prints a refusal, which ends the reports.
[[nodiscard]] CutRefusal ComputeCutBlocks(RunSettings& s);

}  // namespace sondrix
