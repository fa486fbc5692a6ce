// Cutting: the time and byte ranges of the cut options become checked byte
// blocks of the input (one block over the whole data without them).
#pragma once

namespace sondrix {

// Converts g_Settings' cut settings into nCutBlocks / nCutStartByte /
// nCutSizeByte and sets nTotalBytes. Prints its message and returns false on
// a refusal.
bool ComputeCutBlocks();

}  // namespace sondrix
