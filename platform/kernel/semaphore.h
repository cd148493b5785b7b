#pragma once

#include "kernel/sync_object.h"

#include <platform/types.h>

#include <memory>

namespace platform {

// A counting semaphore with a maximum: a wait takes one from the count.
class VXAPI Semaphore final : public SyncObject {
public:
    static SharedRecord NewRecord(LONG initialCount, LONG maximumCount);

    Semaphore(const SharedRecord& initial, std::unique_ptr<SharedFile> file);

    // Adds count; fails with ERROR_TOO_MANY_POSTS, changing nothing, when the
    // count would pass the maximum.
    bool Release(LONG count, LONG* previous);

    bool IsSignalled(const Thread& waiter) override;
    bool Acquire(Thread& waiter) override;
};

} // namespace platform
