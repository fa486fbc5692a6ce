// The filter engine: converts the input block by block through every enabled
// stage into the output (file, stream, pipe or sound device).
#pragma once

#include "engine/output_cursor.h"
#include "settings/run_settings.h"

namespace sondrix {

// Runs the checked settings s, which it only reads; what changes from one
// output to the next is the run's own (OutputCursor). 1 when the run
// completed, 0 on a failure (message printed). result receives the clipping
// figures and whether the input went into complete outputs (false after a
// failure and after a run that only wrote the characteristic files of its
// filters): only then may the input be deleted.
int FilterEngine(const RunSettings& s, RunResult& result);

}  // namespace sondrix
