// Writing a file under a temporary name and moving it over its final name
// once whole, so a file of that name is never emptied before its
// replacement is complete; and the advisory lock that keeps two in-place
// runs off one name.
#pragma once

#include <string>

#include "platform/file.h"

namespace sondrix {

// True when name leads to something other than a regular file (a FIFO, a
// device, /dev/null, a directory): such an output is opened under its own
// name, as a rename over it would not reach the reader.
bool WrittenInPlace(const std::string& name);

// A new file beside the file name leads to (symbolic links followed), given
// that file's mode, and its owner where the system allows. target receives
// the name the finished file is to be moved to (MoveFile), temp the new
// file's own name. kNoFile when it cannot be created.
FileHandle CreateReplacement(const std::string& name, std::string& target, std::string& temp);

// The advisory lock beside name (name + ".lock"). kBusy: another process
// holds it.
enum class NameLock { kHeld, kBusy, kFailed };
NameLock LockName(const std::string& name, FileHandle& lock);
// Removes the lock file and lets the lock go.
void UnlockName(const std::string& name, FileHandle lock);

}  // namespace sondrix
