// Cutting: the time and byte ranges of the cut options become checked byte
// blocks of the input (one block over the whole data without them).
#pragma once

#include "settings/run_settings.h"

namespace sondrix {

// Converts the cut settings of s (being checked) into nCutBlocks /
// nCutStartByte / nCutSizeByte and sets nTotalBytes. Prints its message and
// returns false on a refusal.
bool ComputeCutBlocks(RunSettings& s);

}  // namespace sondrix
