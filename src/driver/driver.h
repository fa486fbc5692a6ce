// The program driver: parse, banner, check, one processing path, exit status.
#pragma once

namespace sondrix {

// Runs the whole program; returns the process exit status (0 or 1).
int RunProgram(int argc, char** argv);

}  // namespace sondrix
