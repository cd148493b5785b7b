// Calls on names: delete, move, attributes and new directories.
#include "files/file_path.h"

#include <platform/files.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// rename without replacing an existing target. File systems that cannot
// promise that atomically get a check first.
int RenameNoReplace(const std::string& from, const std::string& to) {
    const int rc = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (rc == 0 || errno != EINVAL)
        return rc;
    if (Exists(to)) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

} // namespace
} // namespace platform

BOOL DeleteFileA(LPCSTR lpFileName) {
    const auto path = platform::NativePath(lpFileName);
    if (!path)
        return FALSE;
    return ::unlink(path->c_str()) == 0 || platform::FailWithErrno(*path);
}

BOOL MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags) {
    using namespace platform;
    if (dwFlags & ~static_cast<DWORD>(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) || !lpNewFileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto from = NativePath(lpExistingFileName);
    const auto to = from ? NativePath(lpNewFileName) : std::nullopt;
    if (!to)
        return FALSE;
    const int rc = dwFlags & MOVEFILE_REPLACE_EXISTING ? ::rename(from->c_str(), to->c_str())
                                                       : RenameNoReplace(*from, *to);
    if (rc == 0)
        return TRUE;
    const int error = errno;
    if (error == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // A missing name is the source's when it is gone, else the target's folder.
    SetLastError(FileError(error, error == ENOENT && Exists(*from) ? *to : *from));
    return FALSE;
}

DWORD GetFileAttributesA(LPCSTR lpFileName) {
    const auto path = platform::NativePath(lpFileName);
    struct stat st {};
    if (!path)
        return INVALID_FILE_ATTRIBUTES;
    if (::stat(path->c_str(), &st) != 0) {
        platform::FailWithErrno(*path);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode))
        return FILE_ATTRIBUTE_DIRECTORY;
    return st.st_mode & S_IWUSR ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES) {
    const auto path = platform::NativePath(lpPathName);
    if (!path)
        return FALSE;
    if (::mkdir(path->c_str(), 0700) == 0)
        return TRUE;
    if (errno == EEXIST) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // A missing name here is always a missing folder on the way.
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : platform::FileError(errno, *path));
    return FALSE;
}
