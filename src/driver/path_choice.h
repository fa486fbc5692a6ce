// Which of the four processing paths a checked run takes.
#pragma once

#include "settings/run_settings.h"

namespace sondrix {

enum class RunPath {
  kInfoOnly,      // -info: the check already reported everything
  kTextDump,      // -text
  kFilterEngine,  // any stage of the stage table, special input or special output
  kPlainCopy,     // none of those
};

// Whether the run needs the block loop: a stage is on, the input or the
// output is a special one, or only the engine writes what was asked for.
bool NeedsFilterEngine(const RunSettings& s);

RunPath ChoosePath(const RunSettings& s);

}  // namespace sondrix
