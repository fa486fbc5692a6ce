/*
 * Runs the program, then calls EndByArrivedInterrupt before returning the exit code.
 */
#include "driver/driver.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  const int code = sondrix::RunProgram(argc, argv);
  sondrix::EndByArrivedInterrupt();
  return code;
}
