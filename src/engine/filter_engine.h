// The filter engine: converts the input block by block through every enabled
// stage into the output (file, stream, pipe or sound device).
#pragma once

namespace sondrix {

// Reads g_Settings; 1 when the run completed, 0 on a failure (message
// printed). Leaves nSatCount and dMinGainRatio in g_Settings.
int FilterEngine();

// True when the last FilterEngine run converted the input into a complete
// output (false after a failure and after a run that only wrote the
// characteristic files of its filters): only then may the input be deleted.
bool FilterEngineWroteOutput();

}  // namespace sondrix
