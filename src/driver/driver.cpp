#include "driver/driver.h"

#include "platform/message.h"

namespace sondrix {

int RunProgram(int /*argc*/, char** /*argv*/) {
  Message("sondrix: この機能はまだありません\n");
  return 1;
}

}  // namespace sondrix
