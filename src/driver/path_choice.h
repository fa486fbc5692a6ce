// Which of the four processing paths a checked run takes.
#pragma once

#include "settings/run_settings.h"

namespace sondrix {

enum class RunPath {
  kInfoOnly,      // -info: the check already reported everything
  kTextDump,      // -text
  kFilterEngine,  // any stage, special input or special output
  kPlainCopy,     // none of those
};

// Number (1 to 20) of the first setting that needs the filter engine, in the
// order they are tested, or 0 when none does.
int FirstFilterCondition(const RunSettings& s);

RunPath ChoosePath(const RunSettings& s);

}  // namespace sondrix
