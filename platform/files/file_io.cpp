// Reading, writing, truncating and flushing through a file handle.
#include "files/file.h"
#include "files/file_path.h"

#include <platform/files.h>

#include <cerrno>
#include <unistd.h>

namespace platform {
namespace {

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The file behind hFile when the call may go on with it: a file handle, no
// overlapped structure, and the access the call needs.
std::shared_ptr<File> FileFor(HANDLE hFile, LPOVERLAPPED lpOverlapped, bool needsRead, bool needsWrite) {
    auto file = ReferenceFile(hFile);
    if (!file)
        return nullptr;
    if (lpOverlapped) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((needsRead && !file->CanRead()) || (needsWrite && !file->CanWrite())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

// Moves count bytes, step by step (a step moves up to left bytes at offset
// done, with ::read's or ::write's result), retrying interrupted steps, until
// all are moved or a step moves none. False when a step fails, with errno.
template <class Step> bool TransferAll(DWORD count, DWORD& done, Step step) {
    done = 0;
    while (done < count) {
        const ssize_t n = step(done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    return true;
}

} // namespace
} // namespace platform

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
    using namespace platform;
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    const auto file = FileFor(hFile, lpOverlapped, true, false);
    if (!file)
        return FALSE;
    if (!lpBuffer && nNumberOfBytesToRead > 0)
        return Fail(ERROR_NOACCESS);
    auto* bytes = static_cast<char*>(lpBuffer);
    DWORD done = 0;
    const bool ok = TransferAll(nNumberOfBytesToRead, done,
                                [&](DWORD at, DWORD left) { return ::read(file->Fd(), bytes + at, left); });
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return ok || Fail(FileError(errno, {}));
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
    using namespace platform;
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    const auto file = FileFor(hFile, lpOverlapped, false, true);
    if (!file)
        return FALSE;
    if (!lpBuffer && nNumberOfBytesToWrite > 0)
        return Fail(ERROR_NOACCESS);
    const auto* bytes = static_cast<const char*>(lpBuffer);
    DWORD done = 0;
    const bool ok = TransferAll(nNumberOfBytesToWrite, done,
                                [&](DWORD at, DWORD left) { return ::write(file->Fd(), bytes + at, left); });
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    if (!ok)
        return Fail(FileError(errno, {}));
    // A write that takes nothing has run out of room.
    return done == nNumberOfBytesToWrite || Fail(ERROR_DISK_FULL);
}

BOOL SetEndOfFile(HANDLE hFile) {
    using namespace platform;
    const auto file = FileFor(hFile, nullptr, false, true);
    if (!file)
        return FALSE;
    const off_t at = ::lseek(file->Fd(), 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(file->Fd(), at) != 0)
        return Fail(FileError(errno, {}));
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
    using namespace platform;
    const auto file = FileFor(hFile, nullptr, false, true);
    if (!file)
        return FALSE;
    if (::fsync(file->Fd()) != 0)
        return Fail(FileError(errno, {}));
    return TRUE;
}
