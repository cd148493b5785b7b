/*
 * Implements a counting semaphore on the shared record, whose count stays between 0 and the
 * maximum. The exported functions check their arguments before the object is touched, and Release
 * checks the upper limit itself. A wait calls Acquire only after IsSignalled has found a count
 * above 0.
 */
#include "kernel/semaphore.h"

#include "kernel/handle_table.h"
#include "kernel/named_objects.h"

#include <platform/kernel.h>

namespace platform {

SharedRecord Semaphore::NewRecord(LONG initialCount, LONG maximumCount) {
    SharedRecord record;
    record.kind = ObjectKind::Semaphore;
    record.count = initialCount;
    record.maximum = maximumCount;
    return record;
}

Semaphore::Semaphore(const SharedRecord& initial, std::unique_ptr<SharedFile> file)
    : SyncObject(initial, std::move(file)) {}

bool Semaphore::Release(LONG count, LONG* previous) {
    return Update([&](SharedRecord& state) {
        // Added in 64 bits, as two large LONG values could overflow. With a count of 3 and a
        // maximum of 5, releasing 2 gives 5, while releasing 3 fails and leaves both the count and
        // previous untouched.
        if (static_cast<int64_t>(state.count) + count > state.maximum) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return false;
        }
        if (previous)
            *previous = state.count;
        state.count += count;
        return true;
    });
}

bool Semaphore::IsSignalled(const Thread&) {
    return m_state.count > 0;
}

bool Semaphore::Acquire(Thread&) {
    --m_state.count;
    // False means not abandoned: a semaphore has no owner that could end while holding it.
    return false;
}

} // namespace platform

using platform::Semaphore;

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName) {
    // An initial count of 0 is valid and makes the first wait block until a release. The limits
    // are checked even when the name turns out to exist and both counts are ignored.
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool created = false;
    auto object = platform::CreateSyncObject(lpName, Semaphore::NewRecord(lInitialCount, lMaximumCount),
                                             platform::MakerOf<Semaphore>(), created);
    return object ? platform::HandleForCreated(std::move(object), created) : nullptr;
}

HANDLE OpenSemaphoreA(DWORD, BOOL, LPCSTR lpName) {
    return platform::OpenSyncHandle(lpName, platform::ObjectKind::Semaphore, platform::MakerOf<Semaphore>());
}

BOOL ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto semaphore = platform::ReferenceHandleAs<Semaphore>(hSemaphore);
    return semaphore && semaphore->Release(lReleaseCount, lpPreviousCount);
}
