/*
 * Keeps an event's state in a shared record and applies the rules by which waiters see and take
 * it. CreateEventA starts from the record that NewRecord fills in, while SetEvent and ResetEvent
 * resolve a handle and change the record through Update. IsSignalled tells whether a wait can end,
 * and Acquire then uses up an auto-reset event. For a named one, the owner field passes the turn
 * along: Acquire writes it, Set clears it and TurnHolderGone checks it. The watched feeds are
 * apart from the record, under m_feedMutex.
 */
#include "kernel/event.h"

#include "kernel/handle_table.h"
#include "kernel/named_objects.h"
#include "kernel/process_identity.h"

#include <platform/kernel.h>

#include <algorithm>

namespace platform {

SharedRecord Event::NewRecord(bool manualReset, bool initialState, bool named) {
    SharedRecord record;
    record.kind = ObjectKind::Event;
    record.manualReset = manualReset;
    record.signalled = initialState;
    if (named && !manualReset && !initialState)
        record.owner = ProcessOwner();
    return record;
}

std::shared_ptr<Event> Event::Create(bool manualReset, bool initialState) {
    return std::make_shared<Event>(NewRecord(manualReset, initialState, false), nullptr);
}

Event::Event(const SharedRecord& initial, std::unique_ptr<SharedFile> file)
    : SyncObject(initial, std::move(file)) {}

bool Event::Set() {
    return Update([](SharedRecord& state) {
        state.signalled = 1;
        state.owner = {};
        return true;
    });
}

// The owner stays in place, so a reset does not give up the turn: if the holder's process then
// ends, the event still counts as set.
bool Event::Reset() {
    return Update([](SharedRecord& state) {
        state.signalled = 0;
        return true;
    });
}

void Event::Watch(const std::shared_ptr<ReadinessFeed>& feed, int fd, short events) {
    bool more = false;
    {
        std::lock_guard lock(m_feedMutex);
        auto it =
            std::find_if(m_feeds.begin(), m_feeds.end(), [&](const auto& f) { return f.key == feed.get(); });
        // A new entry starts with no events, so whatever is asked for below counts as gained.
        if (it == m_feeds.end())
            it = m_feeds.insert(m_feeds.end(), WatchedFeed{feed, feed.get(), fd, 0});
        // True only if a bit is added: going from POLLIN to POLLIN | POLLOUT wakes the waiters,
        // going back does not.
        more = (events & ~it->events) != 0;
        it->fd = fd;
        it->events = events;
    }
    // Waiters poll what they collected: they take up the new set.
    if (more && HasWaiters()) {
        // m_feedMutex was released at the end of the block above, so the two locks are not nested
        // here.
        KernelLock lock(KernelMutex());
        WakeEveryWaiter();
    }
}

void Event::Forget(const ReadinessFeed* feed) {
    std::lock_guard lock(m_feedMutex);
    std::erase_if(m_feeds, [&](const auto& f) { return f.key == feed; });
}

void Event::CollectFeeds(std::vector<WatchedFeed>& out) const {
    std::lock_guard lock(m_feedMutex);
    // Appends copies, so what out already holds is kept and the caller can use them after the lock
    // is released.
    out.insert(out.end(), m_feeds.begin(), m_feeds.end());
}

bool Event::TurnHolderGone() const {
    return IsNamed() && !m_state.manualReset && !m_state.owner.IsNone() && !ProcessAlive(m_state.owner);
}

bool Event::IsSignalled(const Thread&) {
    return m_state.signalled || TurnHolderGone();
}

bool Event::Acquire(Thread&) {
    // A manual-reset event stays set for the other waiters. When the turn is taken from a process
    // that ended, signalled is already 0 and the new owner is what stops the event from counting
    // as set.
    if (!m_state.manualReset) {
        m_state.signalled = 0;
        if (IsNamed())
            m_state.owner = ProcessOwner();
    }
    return false;
}

} // namespace platform

using platform::Event;

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    const bool named = lpName && *lpName;
    bool created = false;
    auto event = platform::CreateSyncObject(lpName, Event::NewRecord(bManualReset, bInitialState, named),
                                            platform::MakerOf<Event>(), created);
    return event ? platform::HandleForCreated(std::move(event), created) : nullptr;
}

HANDLE OpenEventA(DWORD, BOOL, LPCSTR lpName) {
    return platform::OpenSyncHandle(lpName, platform::ObjectKind::Event, platform::MakerOf<Event>());
}

BOOL SetEvent(HANDLE hEvent) {
    // A handle that yields no event gives FALSE without calling Set.
    auto event = platform::ReferenceHandleAs<Event>(hEvent);
    return event && event->Set();
}

BOOL ResetEvent(HANDLE hEvent) {
    auto event = platform::ReferenceHandleAs<Event>(hEvent);
    return event && event->Reset();
}
