// Console interrupts and the signals that writes can raise.
#pragma once

namespace sondrix {

using InterruptHandler = int (*)(int event);

// Interrupt, terminate, hang-up and quit are blocked in the calling thread
// (and so in every thread it starts later) and taken by one watcher thread,
// which calls handler with the signal number, restores the default action and
// raises the signal again, so the process ends as it would have by default.
// A second call only replaces the handler.
void InstallInterruptWatcher(InterruptHandler handler);

// Called as the run ends: an interrupt that has arrived by then ends the
// process by its signal, after its handler, whatever the run's own result
// (a Ctrl-C that ended the pipe child too failed the run's writes first).
// One that comes after is left unhandled: the process ends as it was ending.
void EndByArrivedInterrupt();

// Broken pipes and oversized files become write errors (EPIPE, EFBIG) that
// the writer reports, instead of signals that end the process silently.
// Children started through the platform layer get the default actions back.
void IgnoreWriteSignals();

}  // namespace sondrix
