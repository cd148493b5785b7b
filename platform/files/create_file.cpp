/*
 * Implements CreateFileA on top of open(2). The arguments are checked and the name converted
 * first, then the file is opened by its disposition, checked not to be a directory and wrapped in
 * a File behind a handle. Whether the file was already there is carried through to the end,
 * because a successful call reports it in the last error.
 */
#include "files/file.h"
#include "files/file_path.h"

#include "kernel/handle_table.h"

#include <platform/files.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace platform {
namespace {

constexpr DWORD kAllSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool Creates(DWORD disposition) {
    return disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
}

bool Truncates(DWORD disposition) {
    return disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
}

// Opens path by the disposition's rules; existed tells whether the file was
// there before. A new file is made with O_EXCL first, so that "made" and
// "found" are told apart without a race; a file removed between the two tries
// is looked for again.
int OpenByDisposition(const std::string& path, int flags, DWORD disposition, mode_t mode, bool& existed) {
    // CREATE_ALWAYS on an existing file fails the exclusive try with EEXIST and then opens with
    // O_TRUNC. If the file vanishes in between, ENOENT starts another round, which can create it.
    // OPEN_EXISTING and TRUNCATE_EXISTING skip the exclusive try and never loop.
    for (;;) {
        if (Creates(disposition)) {
            const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
            if (fd >= 0) {
                existed = false;
                return fd;
            }
            if (errno != EEXIST || disposition == CREATE_NEW)
                return -1;
        }
        // No mode is given here, so a file that was found keeps its permissions.
        const int fd = ::open(path.c_str(), flags | (Truncates(disposition) ? O_TRUNC : 0));
        if (fd >= 0) {
            existed = true;
            return fd;
        }
        if (errno != ENOENT || !Creates(disposition))
            return -1;
    }
}

HANDLE Fail(DWORD error) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

// Offset and length 0 mean the whole file. The results are ignored because this is only a hint,
// and sequential wins if both flags are set.
void AdviseAccessPattern(int fd, DWORD flags) {
    if (flags & FILE_FLAG_SEQUENTIAL_SCAN)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    else if (flags & FILE_FLAG_RANDOM_ACCESS)
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

} // namespace
} // namespace platform

HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    using namespace platform;
    const bool canRead = dwDesiredAccess & (GENERIC_READ | GENERIC_ALL);
    const bool canWrite = dwDesiredAccess & (GENERIC_WRITE | GENERIC_ALL);
    // The range check relies on the dispositions being consecutive numbers. Truncating needs write
    // access, as O_TRUNC on a read-only open has no defined result.
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING ||
        (dwCreationDisposition == TRUNCATE_EXISTING && !canWrite) || (dwShareMode & ~kAllSharing) ||
        (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED))
        return Fail(ERROR_INVALID_PARAMETER);
    const auto path = NativePath(lpFileName);
    if (!path)
        return INVALID_HANDLE_VALUE;

    // The name to remove at the end is fixed now, whatever the working
    // directory is by then.
    std::string deleteOnClose;
    if (dwFlagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) {
        std::error_code ec;
        deleteOnClose = std::filesystem::absolute(*path, ec).string();
        if (ec)
            return Fail(ERROR_PATH_NOT_FOUND);
    }

    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    int flags = O_CLOEXEC | (canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY);
    if (dwFlagsAndAttributes & FILE_FLAG_WRITE_THROUGH)
        flags |= O_DSYNC;
    // The mode counts only for a file made here. With 0400 this call can still get a writable
    // descriptor, since the permissions bind later opens.
    const mode_t mode = dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY ? 0400 : 0600;
    bool existed = false;
    const int fd = OpenByDisposition(*path, flags, dwCreationDisposition, mode, existed);
    if (fd < 0) {
        FailWithErrno(*path);
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    // open succeeds on a directory when only reading is asked for, so the type has to be checked
    // on the descriptor.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    AdviseAccessPattern(fd, dwFlagsAndAttributes);
    HANDLE handle = InsertHandle(std::make_shared<File>(fd, st, canRead, canWrite, std::move(deleteOnClose)));
    // Set last, so that no earlier step can overwrite it. OPEN_ALWAYS on an existing file returns
    // a valid handle together with ERROR_ALREADY_EXISTS, while OPEN_EXISTING leaves ERROR_SUCCESS.
    SetLastError(existed && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
                     ? ERROR_ALREADY_EXISTS
                     : ERROR_SUCCESS);
    return handle;
}
