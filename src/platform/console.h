// Keyboard waits on the console.
#pragma once

namespace sondrix {

// The Windows console program pages the usage of a wrong command line and
// waits for a key, as its users know it; elsewhere a wrong command line gets
// one line naming the fault, and nothing waits (a script must not hang).
#ifdef _WIN32
constexpr bool kUsagePagesOnErrors = true;
#else
constexpr bool kUsagePagesOnErrors = false;
#endif

// Reads one byte from standard input (a console delivers it after Enter).
// Returns the byte, or -1 at the end of the input or on an error.
int ReadStdinByte();

}  // namespace sondrix
