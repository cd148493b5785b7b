// The file pointer and the size of an open file.
#include "files/file.h"
#include "files/file_path.h"

#include <platform/files.h>

#include <cerrno>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Leaves size alone on failure. It needs neither read nor write access on the handle.
bool SizeOf(const File& file, LONGLONG& size) {
    struct stat st {};
    if (::fstat(file.Fd(), &st) != 0) {
        SetLastError(FileError(errno, {}));
        return false;
    }
    size = st.st_size;
    return true;
}

// Moves the pointer by distance from the method's origin; at most maximum.
// The pointer stays where it was when the move fails.
bool MoveFilePointer(HANDLE hFile, LONGLONG distance, DWORD method, LONGLONG maximum, LONGLONG& position) {
    const auto file = ReferenceFile(hFile);
    if (!file)
        return false;
    LONGLONG origin = 0;
    switch (method) {
    case FILE_BEGIN:
        break;
    case FILE_CURRENT:
        // A seek by 0 only reports the offset. On failure it gives -1, which the origin check
        // below turns into ERROR_INVALID_PARAMETER.
        origin = ::lseek(file->Fd(), 0, SEEK_CUR);
        break;
    case FILE_END:
        if (!SizeOf(*file, origin))
            return false;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    LONGLONG target = 0;
    // The sum is checked before use because signed overflow is undefined: origin 10 plus the
    // largest LONGLONG stops here.
    if (origin < 0 || __builtin_add_overflow(origin, distance, &target)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // In a 10-byte file, FILE_END with -11 gives -1 and ends here; -10 gives 0 and is allowed.
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    if (target > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A target past the end is accepted, and the file does not grow until something is written
    // there.
    if (::lseek(file->Fd(), target, SEEK_SET) < 0) {
        SetLastError(FileError(errno, {}));
        return false;
    }
    position = target;
    return true;
}

} // namespace
} // namespace platform

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
    LONGLONG distance = lDistanceToMove;
    // Without a high half the result must fit the DWORD returned, so a move beyond 4294967295 is
    // refused and not cut short.
    LONGLONG maximum = std::numeric_limits<DWORD>::max();
    if (lpDistanceToMoveHigh) {
        // With a high half, the low half is plain bits: high 0 and low -1 move 4294967295 forward,
        // high -1 and low -1 move one back. The cast to DWORD keeps the sign of the low half from
        // filling the upper 32 bits. Without a high half, low -1 simply means one back.
        distance =
            static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*lpDistanceToMoveHigh)) << 32) |
                                  static_cast<DWORD>(lDistanceToMove));
        maximum = std::numeric_limits<LONGLONG>::max();
    }
    LONGLONG position = 0;
    if (!platform::MoveFilePointer(hFile, distance, dwMoveMethod, maximum, position))
        return INVALID_SET_FILE_POINTER;
    if (lpDistanceToMoveHigh)
        *lpDistanceToMoveHigh = static_cast<LONG>(position >> 32);
    const auto low = static_cast<DWORD>(position);
    // Position 0xFFFFFFFF is valid but looks like the failure value, so the last error is cleared
    // for callers who check it to tell the two apart.
    if (low == INVALID_SET_FILE_POINTER)
        SetLastError(ERROR_SUCCESS);
    return low;
}

BOOL SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                      DWORD dwMoveMethod) {
    LONGLONG position = 0;
    if (!platform::MoveFilePointer(hFile, liDistanceToMove.QuadPart, dwMoveMethod,
                                   std::numeric_limits<LONGLONG>::max(), position))
        return FALSE;
    if (lpNewFilePointer)
        lpNewFilePointer->QuadPart = position;
    return TRUE;
}

BOOL GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize) {
    const auto file = platform::ReferenceFile(hFile);
    LONGLONG size = 0;
    if (!file || !platform::SizeOf(*file, size))
        return FALSE;
    // Tested after the handle, so a bad handle's error wins when both are wrong.
    if (!lpFileSize) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpFileSize->QuadPart = size;
    return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size))
        return INVALID_FILE_SIZE;
    if (lpFileSizeHigh)
        *lpFileSizeHigh = static_cast<DWORD>(size.HighPart);
    // As with the pointer, a low half of 0xFFFFFFFF can belong to a real size. A caller who passes
    // no high half gets just the low one: 4294967297 bytes return 1.
    if (size.LowPart == INVALID_FILE_SIZE)
        SetLastError(ERROR_SUCCESS);
    return size.LowPart;
}
