#pragma once

#include "kernel/kernel_lock.h"
#include "kernel/shared_file.h"
#include "kernel/waitable.h"

#include <platform/errors.h>

#include <memory>

namespace platform {

// The common part of events, mutexes and semaphores: their state is a
// SharedRecord, kept in memory for an unnamed object and in the object's file
// for a named one, which is loaded and locked around every check and change.
class VXAPI SyncObject : public Waitable {
public:
    ObjectKind Kind() const { return m_kind; }
    bool IsNamed() const { return m_file != nullptr; }

    bool BeginCheck() override;
    void EndCheck() override;
    // Other processes change a named object without telling us.
    bool NeedsPolling() const override { return IsNamed(); }

protected:
    // file is null for an unnamed object, whose state starts as initial.
    SyncObject(const SharedRecord& initial, std::unique_ptr<SharedFile> file);

    // Runs change(m_state) -> bool with the current state, stores the state
    // and wakes the waiters; returns what change returned. Fails with
    // ERROR_INVALID_HANDLE when a named object's state cannot be read.
    template <class Change> bool Update(Change change) {
        KernelLock lock(KernelMutex());
        return UpdateLocked(change);
    }
    // The same, with the kernel lock already held.
    template <class Change> bool UpdateLocked(Change change) {
        if (m_file && !m_file->LockAndLoad(m_state, true)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        const bool result = change(m_state);
        if (m_file)
            m_file->StoreAndUnlock(m_state);
        WakeWaiters();
        return result;
    }

    // Guarded by the kernel lock; for a named object valid only between
    // BeginCheck and EndCheck or inside Update.
    SharedRecord m_state;

private:
    const ObjectKind m_kind;
    const std::unique_ptr<SharedFile> m_file;
};

} // namespace platform
