#include "driver/path_choice.h"

#include "settings/stage_table.h"

namespace sondrix {

bool NeedsFilterEngine(const RunSettings& s) {
  if (FirstStageOn(s) != nullptr) return true;
  // The sound device, an endless or a generated input are the loop's own.
  if (s.bWaveOut || s.bEndless || s.bNoSignal) return true;
  // The level picture is drawn from the blocks the loop puts out.
  if (!s.szLevelPlot.empty()) return true;
  // A conversion of the samples (-bits) is the engine's.
  if (!SameSampleFormat(s.InFormat, s.OutFormat)) return true;
  // -eq 0 is no stage, but the curve of its flat set is written by the engine.
  return StageFileAsked(Stage::kEqualiser, s);
}

RunPath ChoosePath(const RunSettings& s) {
  if (s.bInfoOnly) return RunPath::kInfoOnly;
  if (s.bText) return RunPath::kTextDump;
  if (NeedsFilterEngine(s)) return RunPath::kFilterEngine;
  return RunPath::kPlainCopy;
}

}  // namespace sondrix
