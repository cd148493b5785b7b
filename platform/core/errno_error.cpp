/*
 * Folds errno values into a few Win32 codes; an errno without a case becomes ERROR_GEN_FAILURE.
 */
#include "core/errno_error.h"

#include <platform/errors.h>

#include <cerrno>

namespace platform {

DWORD ErrorFromErrno(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    // An open with O_NOFOLLOW that meets a symbolic link fails with this one.
    case ELOOP:
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
        return ERROR_INVALID_NAME;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace platform
