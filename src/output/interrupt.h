// The console interrupt handlers: what is left valid and stopped when the
// process is interrupted.
#pragma once

namespace sondrix {

// The filter engine's handler: leaves the output file valid
// (wav/unfinished_output.h), closes the sound device, stops the pipe child
// (g_Child) when the run writes into one (pipe_out), prints the forced-stop
// message; returns 0 so the default action then ends the process.
int ConsoleCtrlHandler(int event);
void InstallConsoleCtrlHandler(bool pipe_out);

// The other paths' handler: it only leaves the output file valid and names a
// file left partly processed; the process then ends as without a handler.
int OutputOnlyCtrlHandler(int event);
void InstallOutputOnlyCtrlHandler();

}  // namespace sondrix
