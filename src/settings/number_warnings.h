// Warnings for option arguments that read as another number than the one
// typed: the conversion itself stays (the number ends at the first character
// that cannot continue it, "1:30" is no clock time), but the user is told
// what was used.
#pragma once

#include <string>

#include "settings/run_settings.h"

namespace sondrix {

enum class NumberKind { kInteger, kReal, kTime };

// True when the whole text is the number the conversion takes: nothing but
// blanks follow it. A time is also whole in the clock form h:m:s when each
// part is whole or empty.
bool NumberReadsAsTyped(const std::string& text, NumberKind kind);

// Records a warning in s when text does not read as typed; value is the one
// the option uses (after clamping).
void NoteNumber(RunSettings& s, const std::string& option, const std::string& text, double value,
                NumberKind kind);

// Records a warning in s when a value read was clamped into lo..hi.
void NoteClamp(RunSettings& s, const std::string& option, double read, double used, double lo, double hi,
               NumberKind kind);

// Records a warning in s for a size that is no power of two, replaced by used.
void NoteNotPowerOfTwo(RunSettings& s, const std::string& option, double read, double used);

// One report line for each recorded warning.
void PrintNumberWarnings(const RunSettings& s);

}  // namespace sondrix
