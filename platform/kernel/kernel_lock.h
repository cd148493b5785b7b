#pragma once

#include <platform/types.h>

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class Thread;

// The one lock over the state of every waitable object and every waiter list
// of the process. It is held only for short state changes and checks, never
// while calling out of the kernel area; kernel object destructors never take
// it, so a last reference may be dropped while it is held.
VXAPI std::mutex& KernelMutex();

// A hold of the kernel mutex. The threads woken while it is held are told
// when it is released: told at once, they would run only to block on the
// mutex their waker still holds, one more sleep and wake-up for each.
class VXAPI KernelLock {
public:
    explicit KernelLock(std::mutex& mutex);
    ~KernelLock();
    KernelLock(const KernelLock&) = delete;
    KernelLock& operator=(const KernelLock&) = delete;

    void lock();
    void unlock();

    // For a wait on a condition variable, which releases and retakes the
    // mutex itself: the wakes asked for so far go out first.
    std::unique_lock<std::mutex>& ForWait();

    // The lock the calling thread holds, or null.
    static KernelLock* HeldHere();
    // Tells thread when this lock is released, on its descriptor when it
    // polls one (Thread::BeginPollPark).
    void WakeOnRelease(std::shared_ptr<Thread> thread, bool byDescriptor);

private:
    struct Woken {
        std::shared_ptr<Thread> thread;
        bool byDescriptor;
    };

    void TellWoken();

    std::unique_lock<std::mutex> m_lock;
    std::vector<Woken> m_woken;
};

} // namespace platform
