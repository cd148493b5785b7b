#pragma once

#include "kernel/sync_object.h"

#include <memory>

namespace platform {

class Thread;

// A mutex, owned by one thread at a time and recursive for it. A mutex whose
// owner thread ends, or (named) whose owner process ends, is abandoned: the
// next thread to take it gets WAIT_ABANDONED.
class VXAPI Mutex final : public SyncObject {
public:
    // The state of a new mutex, owned by initialOwner when given.
    static SharedRecord NewRecord(const Thread* initialOwner);

    Mutex(const SharedRecord& initial, std::unique_ptr<SharedFile> file);

    // False with ERROR_NOT_OWNER when the calling thread does not own it.
    bool Release(Thread& self);
    // At the end of owner (kernel lock held): gives the mutex up as abandoned.
    void AbandonLocked(const Thread& owner);

    bool IsSignalled(const Thread& waiter) override;
    bool Acquire(Thread& waiter) override;
    // A named one may be freed by another process, which wakes no one here.
    bool WakesOneWaiter() const override { return !IsNamed(); }

private:
    bool OwnerProcessGone() const;
};

} // namespace platform
