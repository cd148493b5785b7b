#pragma once

#include "kernel/sync_object.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A manual- or auto-reset event. Other areas may own one directly, without a
// handle, and add it to their waits (WaitForObjects): Set and Reset take the
// kernel lock themselves.
//
// A named auto-reset event serves as a baton between processes: the process
// that last took it by a wait (or created it not set) holds the turn until it
// sets it again. When that process ends without setting it, the event counts
// as set, so the next waiter takes the turn instead of waiting for ever.
class VXAPI Event final : public SyncObject {
public:
    // The state of a new event; a named auto-reset event created not set is
    // held by its creator.
    static SharedRecord NewRecord(bool manualReset, bool initialState, bool named);
    // An unnamed event.
    static std::shared_ptr<Event> Create(bool manualReset, bool initialState);

    Event(const SharedRecord& initial, std::unique_ptr<SharedFile> file);

    bool Set();
    bool Reset();

    bool IsSignalled(const Thread& waiter) override;
    bool Acquire(Thread& waiter) override;
    // An auto-reset event is taken by one waiter; a named one may be set by
    // another process, which wakes no one here.
    bool WakesOneWaiter() const override { return !IsNamed() && !m_state.manualReset; }

    // A descriptor whose readiness sets the event for events (poll(2) bits,
    // not 0), polled by its waiters. Only for an unnamed event: a waiter of another
    // process could not poll it. Called without the kernel lock; a change
    // takes it only to wake the waiters when the feeds gained an event.
    void Watch(const std::shared_ptr<ReadinessFeed>& feed, int fd, short events);
    void Forget(const ReadinessFeed* feed);
    void CollectFeeds(std::vector<WatchedFeed>& out) const override;

private:
    bool TurnHolderGone() const;

    // The feeds change with every receive, much more often than anyone
    // waits: a lock of their own keeps them off the kernel lock.
    mutable std::mutex m_feedMutex;
    std::vector<WatchedFeed> m_feeds;
};

} // namespace platform
