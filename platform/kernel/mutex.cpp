/*
 * Implements a recursive mutex whose owner is stored in the shared record as process id, thread id
 * and process start time, so that ownership also makes sense to other processes. A wait asks
 * IsSignalled and then calls Acquire; Release undoes one Acquire. Each owning thread also keeps a
 * list of its mutexes, which must change together with the record's owner.
 */
#include "kernel/mutex.h"

#include "kernel/handle_table.h"
#include "kernel/named_objects.h"
#include "kernel/process_identity.h"
#include "kernel/thread.h"

#include <platform/kernel.h>

namespace platform {
namespace {

OwnerId OwnerOf(const Thread& thread) {
    return ProcessOwner(thread.Id());
}

} // namespace

SharedRecord Mutex::NewRecord(const Thread* initialOwner) {
    SharedRecord record;
    record.kind = ObjectKind::Mutex;
    if (initialOwner) {
        record.owner = OwnerOf(*initialOwner);
        record.recursion = 1;
    }
    return record;
}

Mutex::Mutex(const SharedRecord& initial, std::unique_ptr<SharedFile> file)
    : SyncObject(initial, std::move(file)) {}

bool Mutex::Release(Thread& self) {
    return Update([&](SharedRecord& state) {
        if (state.owner != OwnerOf(self)) {
            SetLastError(ERROR_NOT_OWNER);
            return false;
        }
        // Only the last release frees the mutex: taken twice, recursion goes from 2 to 1 and the
        // thread still owns it and keeps it listed.
        if (--state.recursion == 0) {
            state.owner = {};
            self.RemoveOwnedMutex(this);
        }
        return true;
    });
}

void Mutex::AbandonLocked(const Thread& owner) {
    UpdateLocked([&](SharedRecord& state) {
        // Nothing changes if the record names another owner. Otherwise recursion is cleared
        // whatever its depth, since the ended thread cannot release the rest.
        if (state.owner == OwnerOf(owner)) {
            state.owner = {};
            state.recursion = 0;
            state.abandoned = 1;
        }
        return true;
    });
}

// Only a named mutex can be owned by another process; a thread of this one
// gives up what it owns at its end.
bool Mutex::OwnerProcessGone() const {
    // Cheap comparisons come first, so /proc is read only for an owner in another process.
    return !m_state.owner.IsNone() && !m_state.owner.SameProcess(ProcessOwner()) &&
           !ProcessAlive(m_state.owner);
}

bool Mutex::IsSignalled(const Thread& waiter) {
    return m_state.owner.IsNone() || m_state.owner == OwnerOf(waiter) || OwnerProcessGone();
}

bool Mutex::Acquire(Thread& waiter) {
    const OwnerId self = OwnerOf(waiter);
    if (m_state.owner == self) {
        ++m_state.recursion;
        // A repeated take adds no second list entry, because Release removes the mutex once, at
        // recursion 0.
        return false;
    }
    // Relies on IsSignalled having returned true: an owner that is neither none nor the waiter can
    // then only belong to an ended process.
    const bool abandoned = m_state.abandoned || !m_state.owner.IsNone();
    m_state.owner = self;
    m_state.recursion = 1;
    m_state.abandoned = 0;
    waiter.AddOwnedMutex(std::static_pointer_cast<Mutex>(shared_from_this()));
    return abandoned;
}

} // namespace platform

using platform::Mutex;

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    auto self = platform::CurrentThreadRef();
    bool created = false;
    auto object = platform::CreateSyncObject(lpName, Mutex::NewRecord(bInitialOwner ? self.get() : nullptr),
                                             platform::MakerOf<Mutex>(), created);
    if (!object)
        return nullptr;
    // The new record already names this thread as owner; the thread's own list must follow. An
    // existing mutex ignores bInitialOwner, so nothing is listed for it.
    if (created && bInitialOwner) {
        platform::KernelLock lock(platform::KernelMutex());
        self->AddOwnedMutex(std::static_pointer_cast<Mutex>(object));
    }
    return platform::HandleForCreated(std::move(object), created);
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return platform::OpenSyncHandle(lpName, platform::ObjectKind::Mutex, platform::MakerOf<Mutex>());
}

BOOL ReleaseMutex(HANDLE hMutex) {
    auto mutex = platform::ReferenceHandleAs<Mutex>(hMutex);
    return mutex && mutex->Release(platform::CurrentThread());
}
