// <windows.h> for the backend: lean, and without the A/W macros that would
// rename this layer's own DeleteFile and MoveFile.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef DeleteFile
#undef MoveFile

#include <cstdint>

#include "platform/file.h"

namespace sondrix {

inline HANDLE ToHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
inline FileHandle FromHandle(HANDLE h) { return reinterpret_cast<FileHandle>(h); }

}  // namespace sondrix
