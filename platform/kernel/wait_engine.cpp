#include "kernel/wait_engine.h"

#include "kernel/handle_table.h"
#include "kernel/kernel_lock.h"
#include "kernel/termination.h"
#include "kernel/thread.h"

#include <platform/kernel.h>

#include <algorithm>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace platform {

// Puts a thread on the waiter lists of the objects it waits on, for as long as
// it waits (kernel lock held).
class WaiterRegistration {
public:
    WaiterRegistration(std::span<Waitable* const> objects, Thread& thread)
        : m_objects(objects), m_thread(thread) {
        for (Waitable* object : m_objects) {
            object->m_waiters.push_back(&m_thread);
            ++object->m_waiterCount;
        }
    }
    WaiterRegistration(const WaiterRegistration&) = delete;
    WaiterRegistration& operator=(const WaiterRegistration&) = delete;
    ~WaiterRegistration() {
        for (Waitable* object : m_objects) {
            std::erase(object->m_waiters, &m_thread);
            --object->m_waiterCount;
            // What this wait did not take may be another waiter's now.
            if (object->WakesOneWaiter())
                object->PassWakeOn(nullptr);
        }
    }

    // After a pass that took nothing: a wake this thread had from an object
    // that wakes one waiter goes to the next one that could take it.
    void PassWakesOn() {
        for (Waitable* object : m_objects) {
            if (object->WakesOneWaiter())
                object->PassWakeOn(&m_thread);
        }
    }

private:
    std::span<Waitable* const> m_objects;
    Thread& m_thread;
};

namespace {

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

// The objects of one wait, each distinct object once.
class WaitSet {
public:
    explicit WaitSet(std::span<const WaitableRef> objects) : m_objects(objects), m_slot(objects.size()) {
        for (size_t i = 0; i < objects.size(); ++i) {
            auto found = std::find(m_distinct.begin(), m_distinct.end(), objects[i].get());
            m_slot[i] = static_cast<size_t>(found - m_distinct.begin());
            if (found == m_distinct.end())
                m_distinct.push_back(objects[i].get());
        }
        m_polling =
            std::any_of(m_distinct.begin(), m_distinct.end(), [](auto* o) { return o->NeedsPolling(); });
    }

    bool HasDuplicates() const { return m_distinct.size() != m_objects.size(); }
    bool NeedsPolling() const { return m_polling; }
    std::span<Waitable* const> Distinct() const { return m_distinct; }

    // One pass over the objects with the kernel lock held: takes what satisfies
    // the wait and returns the wait's result, or nothing when it must go on.
    std::optional<DWORD> TrySatisfy(bool waitAll, Thread& self) {
        std::vector<char> readable(m_distinct.size());
        for (size_t k = 0; k < m_distinct.size(); ++k)
            readable[k] = m_distinct[k]->BeginCheck();
        const auto result = waitAll ? TakeAll(self, readable) : TakeFirst(self, readable);
        for (size_t k = 0; k < m_distinct.size(); ++k) {
            if (readable[k])
                m_distinct[k]->EndCheck();
        }
        return result;
    }

private:
    bool Signalled(size_t i, const Thread& self, const std::vector<char>& readable) const {
        return readable[m_slot[i]] && m_objects[i]->IsSignalled(self);
    }

    std::optional<DWORD> TakeFirst(Thread& self, const std::vector<char>& readable) {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (Signalled(i, self, readable))
                return static_cast<DWORD>((m_objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) +
                                          i);
        }
        return std::nullopt;
    }

    std::optional<DWORD> TakeAll(Thread& self, const std::vector<char>& readable) {
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (!Signalled(i, self, readable))
                return std::nullopt;
        }
        std::optional<size_t> firstAbandoned;
        for (size_t i = 0; i < m_objects.size(); ++i) {
            if (m_objects[i]->Acquire(self) && !firstAbandoned)
                firstAbandoned = i;
        }
        return firstAbandoned ? static_cast<DWORD>(WAIT_ABANDONED_0 + *firstAbandoned) : WAIT_OBJECT_0;
    }

    std::span<const WaitableRef> m_objects;
    std::vector<size_t> m_slot;
    std::vector<Waitable*> m_distinct;
    bool m_polling = false;
};

// Parks the thread, with the kernel lock released, until one of the feeds'
// descriptors is ready, the thread is woken, or wakeAt; then looks at each
// feed found ready, which records its events and signals.
void ParkPollingFeeds(KernelLock& lock, Thread& self, const std::vector<WatchedFeed>& feeds,
                      std::optional<Thread::Clock::time_point> wakeAt) {
    std::vector<pollfd> fds;
    fds.reserve(feeds.size() + 1);
    for (const auto& feed : feeds)
        fds.push_back({feed.fd, feed.events, 0});
    const int wakeFd = self.BeginPollPark();
    // Without a descriptor to be woken on, a wake is missed: look again soon.
    if (wakeFd < 0)
        wakeAt = std::min(wakeAt.value_or(Thread::Clock::time_point::max()),
                          Thread::Clock::now() + kWaitPollInterval);
    else
        fds.push_back({wakeFd, POLLIN, 0});
    lock.unlock();
    timespec timeout{};
    if (wakeAt) {
        const auto left = std::max(*wakeAt - Thread::Clock::now(), Thread::Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        timeout.tv_sec = seconds.count();
        timeout.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count();
    }
    ::ppoll(fds.data(), fds.size(), wakeAt ? &timeout : nullptr, nullptr);
    self.EndPollPark();
    if (wakeFd >= 0 && (fds.back().revents & POLLIN)) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(wakeFd, &count, sizeof count);
    }
    for (size_t i = 0; i < feeds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        if (auto feed = feeds[i].feed.lock())
            feed->Look();
    }
    lock.lock();
}

} // namespace

DWORD WaitForObjects(std::span<const WaitableRef> objects, bool waitAll, DWORD milliseconds, WaitMode mode) {
    using Clock = Thread::Clock;
    const auto self = CurrentThreadRef();
    WaitSet set(objects);
    if (waitAll && set.HasDuplicates())
        return Fail(ERROR_INVALID_PARAMETER);
    std::optional<Clock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    std::vector<WatchedFeed> feeds;
    bool lookedAtFeeds = false;
    KernelLock lock(KernelMutex());
    std::optional<WaiterRegistration> registration;
    for (;;) {
        self->ParkWhileSuspended(lock);
        if (self->Terminated() && mode == WaitMode::FailWhenTerminated)
            return Fail(kThreadTerminatedError);
        if (const auto result = set.TrySatisfy(waitAll, *self))
            return *result;
        if (registration)
            registration->PassWakesOn();
        else
            registration.emplace(set.Distinct(), *self);
        feeds.clear();
        for (Waitable* object : set.Distinct())
            object->CollectFeeds(feeds);
        const auto now = Clock::now();
        // Readiness is recorded when someone looks: a wait that ends looks
        // once more first (a wait of no time looks only then).
        if (deadline && now >= *deadline && (feeds.empty() || lookedAtFeeds))
            return WAIT_TIMEOUT;
        auto wakeAt = deadline;
        if (set.NeedsPolling())
            wakeAt = std::min(deadline.value_or(Clock::time_point::max()), now + kWaitPollInterval);
        if (feeds.empty()) {
            self->Park(lock, wakeAt);
        } else {
            lookedAtFeeds = deadline && now >= *deadline;
            ParkPollingFeeds(lock, *self, feeds, wakeAt);
        }
    }
}

bool ReferenceWaitables(const HANDLE* handles, DWORD count, std::vector<WaitableRef>& out) {
    for (DWORD i = 0; i < count; ++i) {
        auto object = ReferenceHandleAs<Waitable>(handles[i]);
        if (!object)
            return false;
        out.push_back(std::move(object));
    }
    return true;
}

} // namespace platform

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<platform::WaitableRef> objects;
    if (!platform::ReferenceWaitables(lpHandles, nCount, objects))
        return WAIT_FAILED;
    return platform::WaitForObjects(objects, bWaitAll, dwMilliseconds);
}
