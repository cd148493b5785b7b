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

// Hands a folder name to a caller's buffer as GetTempPathA does: its length
// without the NUL, or, when the buffer is too small, the length the buffer
// needs with the NUL (the buffer is not touched).
DWORD CopyFolderName(const std::string& folder, DWORD nBufferLength, LPSTR lpBuffer);

// Sets the last error from errno for a call on path; returns false.
bool FailWithErrno(const std::string& path);

} // namespace platform
