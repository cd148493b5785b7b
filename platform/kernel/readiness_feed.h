#pragma once

#include <memory>

namespace platform {

// A descriptor whose readiness sets an event: a socket selected with the
// event (WSAEventSelect). No thread watches it in between: the threads that
// wait on the event poll the descriptor as part of their wait, so the
// descriptor's readiness wakes the waiter itself rather than a watcher that
// would then wake the waiter, and nothing is watched while nobody waits.
class ReadinessFeed {
public:
    virtual ~ReadinessFeed() = default;

    // Called by a waiting thread without the kernel lock, when poll(2) found
    // the descriptor ready or before the wait gives up: looks at the
    // descriptor, records what it finds and sets the event.
    virtual void Look() = 0;
};

// A feed as an event publishes it to its waiters.
struct WatchedFeed {
    std::weak_ptr<ReadinessFeed> feed;
    const ReadinessFeed* key = nullptr;
    int fd = -1;
    short events = 0; // poll(2) bits
};

} // namespace platform
