// Console interrupts and the signals that writes can raise.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file.h"

namespace sondrix {

using InterruptHandler = int (*)(int event);

// Interrupt, terminate, hang-up and quit (those not ignored when the program
// started: they stay ignored) are blocked in the calling thread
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

// Where a run would begin something new (a piece, an encoder, a command, a
// pass over a file): an interrupt that has arrived ends the process here, as
// in EndByArrivedInterrupt; without one it returns at once.
void EndHereOnInterrupt();

// From here a run keeps the data in hand on an interrupt: the interrupt
// stops its input (ReadSomeUnlessInterrupted then returns as at its end),
// and the watcher waits up to a second for the run to put out what it has
// read and call EndByArrivedInterrupt before the handler runs; a run still
// busy then is ended as it is. Win32 ends the run at once, as before.
void KeepDataInHandOnInterrupt();

// The end of it; an interrupt that has stopped the input already ends the
// process here.
void EndKeepingDataInHand();

// Whether an interrupt has stopped the input of the run that keeps its data.
bool InputStoppedByInterrupt();

// ReadSome of the input of such a run: 0, as at the end of the input, once
// an interrupt has stopped it, also while the read waits for bytes.
int64_t ReadSomeUnlessInterrupted(FileHandle file, void* data, size_t size);

// Broken pipes and oversized files become write errors (EPIPE, EFBIG) that
// the writer reports, instead of signals that end the process silently.
// Children started through the platform layer get the default actions back.
void IgnoreWriteSignals();

}  // namespace sondrix
