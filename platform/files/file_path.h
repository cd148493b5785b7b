#pragma once

// Paths as the system's callers write them, and the last error of a failed
// call on one.

#include <platform/types.h>

#include <optional>
#include <string>

namespace platform {

// A caller's path, whose components '\' or '/' separate, with '/' only.
std::string WithNativeSeparators(std::string path);

// The Linux path for a caller's path.
// Nothing for a null or empty path, with the last error set as the real
// platform sets it (ERROR_INVALID_PARAMETER, ERROR_PATH_NOT_FOUND).
std::optional<std::string> NativePath(LPCSTR path);

// The Win32 error for errno after a call on path failed. A missing name is
// ERROR_FILE_NOT_FOUND when its folder exists, else ERROR_PATH_NOT_FOUND.
DWORD FileError(int error, const std::string& path);

// Sets the last error from errno for a call on path; returns false.
bool FailWithErrno(const std::string& path);

} // namespace platform
