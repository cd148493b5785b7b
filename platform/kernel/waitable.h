#pragma once

#include "kernel/kernel_object.h"
#include "kernel/readiness_feed.h"

#include <atomic>
#include <vector>

namespace platform {

class Thread;

// An object the wait engine can wait on. To add a kind of waitable object
// (a message queue, a process), derive from this class, keep the object's state
// under the kernel lock (kernel_lock.h) and call WakeWaiters after every change
// that may have made it signalled; give it a handle with InsertHandle, or pass
// it straight to WaitForObjects (wait_engine.h). Event (event.h) is a ready-made
// one for areas that only need to set and reset a flag.
class VXAPI Waitable : public KernelObject {
public:
    ~Waitable() override;

    // The engine calls these five with the kernel lock held.

    // Before the checks of one pass: an object whose state lives elsewhere
    // (named objects) locks and loads it; false when it cannot be read now,
    // and the object then counts as not signalled in this pass.
    virtual bool BeginCheck() { return true; }
    // After the pass: stores a changed state and unlocks.
    virtual void EndCheck() {}
    // Would a wait by waiter be satisfied now?
    virtual bool IsSignalled(const Thread& waiter) = 0;
    // Takes the object for waiter after it was found signalled (an auto-reset
    // event clears, a semaphore counts down, a mutex gains its owner). Returns
    // true when what was taken was an abandoned mutex.
    virtual bool Acquire(Thread& waiter);
    // Objects that can change without a local WakeWaiters (changed by other
    // processes) ask the engine to check them again at a short interval.
    virtual bool NeedsPolling() const { return false; }
    // An object that one waiter takes whole (a mutex, an auto-reset event):
    // a change wakes only the first waiter that could take it, since waking
    // them all (a lock many threads wait for) makes each check again only to
    // park again, all of them through the kernel lock the holder needs too.
    virtual bool WakesOneWaiter() const { return false; }
    // The descriptors whose readiness may signal the object, which a waiter
    // polls while it waits (readiness_feed.h), appended to out.
    virtual void CollectFeeds(std::vector<WatchedFeed>& /*out*/) const {}

    // Wakes every thread waiting on the object so that it checks again, or
    // for a WakesOneWaiter object the first waiter that could take it. Call
    // with the kernel lock held.
    void WakeWaiters();

protected:
    // Wakes every waiter, whatever the object's kind: the descriptors it
    // publishes changed, and each waiter polls the new set.
    void WakeEveryWaiter();
    // Without the kernel lock: whether a thread waits on the object now. A
    // waiter registers before it collects the feeds (CollectFeeds), so a feed
    // changed after that sees it here.
    bool HasWaiters() const { return m_waiterCount.load() > 0; }

private:
    friend class WaiterRegistration;
    // A waiter that was woken may not take the object (another object ended
    // its wait first, it timed out, or a wait for all found the others not
    // signalled): it hands the wake on, to the first waiter after `from`
    // that could take the object (from the first when from is null).
    void PassWakeOn(const Thread* from);

    std::vector<Thread*> m_waiters;
    std::atomic<size_t> m_waiterCount{0};
};

} // namespace platform
