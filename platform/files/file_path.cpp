/*
 * Carries a caller's path into system calls and a failed call's errno back out as a Win32 last
 * error. NativePath runs before the call. FileError or FailWithErrno runs straight after a
 * failure, while errno still belongs to that call.
 */
#include "files/file_path.h"

#include <platform/errors.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds path's last component.
std::string Parent(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes go first, so "/a/b/" gives "/a" and not "/a/b"; the size check keeps "/"
    // itself.
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const size_t slash = trimmed.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/a" the slash is at 0, and an empty substring would name no folder.
    return slash == 0 ? "/" : trimmed.substr(0, slash);
}

} // namespace

std::string WithNativeSeparators(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::optional<std::string> NativePath(LPCSTR path) {
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return std::nullopt;
    }
    if (!*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return WithNativeSeparators(path);
}

DWORD FileError(int error, const std::string& path) {
    switch (error) {
    case ENOENT:
        // The stat in here may overwrite errno, which is why the code arrives by value.
        return IsDirectory(Parent(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
        return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case ELOOP:
        return ERROR_CANT_RESOLVE_FILENAME;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

DWORD CopyFolderName(const std::string& folder, DWORD nBufferLength, LPSTR lpBuffer) {
    // size() leaves out the NUL, so equality is still too small: "/tmp/" with a buffer of 5
    // returns 6, and with 6 is copied and returns 5.
    if (!lpBuffer || nBufferLength <= folder.size())
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(lpBuffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

bool FailWithErrno(const std::string& path) {
    SetLastError(FileError(errno, path));
    return false;
}

} // namespace platform
