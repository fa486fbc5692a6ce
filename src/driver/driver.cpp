#include "driver/driver.h"

#include "platform/message.h"
#include "platform/signals.h"
#include "settings/usage.h"

namespace sondrix {

int RunProgram(int argc, char** argv) {
  IgnoreWriteSignals();
  (void)argv;
  if (argc < 3) {
    PrintUsage();
    return 1;
  }
  Message("sondrix: この処理はまだ使用できません\n");
  return 1;
}

}  // namespace sondrix
