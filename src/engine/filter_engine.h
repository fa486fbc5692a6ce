// The filter engine: converts the input block by block through every enabled
// stage into the output (file, stream, pipe or sound device).
#pragma once

namespace sondrix {

// Reads g_Settings; 1 when the run completed, 0 on a failure (message
// printed). Leaves nSatCount and dMinGainRatio in g_Settings.
int FilterEngine();

}  // namespace sondrix
