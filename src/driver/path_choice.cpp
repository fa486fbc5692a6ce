#include "driver/path_choice.h"

namespace sondrix {

int FirstFilterCondition(const RunSettings& s) {
  const bool conditions[] = {
      s.bAdp,
      s.bTf,
      s.bFir,
      s.bIir,
      s.bMix,
      s.bOffset,
      s.bDyn,
      // -eq 0 lays no band: no stage, unless its (flat) curve is asked for.
      s.bEq && (s.nEqBands != 0 || s.bEqOut),
      s.bAutoOffset,
      s.bWaveOut,
      s.nSilenceMode != 0,
      s.bSplit,
      s.bPhaseInvert,
      s.bMedian,
      s.bEndless,
      s.nSines != 0,
      s.bNoSignal,
      s.bResample,
      s.bMixFile,
      s.dVolume != 1.0,  // exactly 1.0 is the only volume a plain copy keeps
  };
  for (int k = 0; k < static_cast<int>(sizeof conditions / sizeof conditions[0]); ++k) {
    if (conditions[k]) return k + 1;
  }
  return 0;
}

RunPath ChoosePath(const RunSettings& s) {
  if (s.bInfoOnly) return RunPath::kInfoOnly;
  if (s.bText) return RunPath::kTextDump;
  if (FirstFilterCondition(s) != 0) return RunPath::kFilterEngine;
  return RunPath::kPlainCopy;
}

}  // namespace sondrix
