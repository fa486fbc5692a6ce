#include "settings/run_settings.h"

namespace sondrix {

RunSettings g_Settings;

void ResetRunSettings() { g_Settings = RunSettings(); }

}  // namespace sondrix
