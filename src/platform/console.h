// Keyboard waits on the console.
#pragma once

namespace sondrix {

// Reads one byte from standard input (a console delivers it after Enter).
// Returns the byte, or -1 at the end of the input or on an error.
int ReadStdinByte();

}  // namespace sondrix
