#include "kernel/event.h"

#include "kernel/handle_table.h"
#include "kernel/named_objects.h"
#include "kernel/process_identity.h"

#include <platform/kernel.h>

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

bool Event::Reset() {
    return Update([](SharedRecord& state) {
        state.signalled = 0;
        return true;
    });
}

bool Event::TurnHolderGone() const {
    return IsNamed() && !m_state.manualReset && !m_state.owner.IsNone() && !ProcessAlive(m_state.owner);
}

bool Event::IsSignalled(const Thread&) {
    return m_state.signalled || TurnHolderGone();
}

bool Event::Acquire(Thread&) {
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
    auto event = platform::ReferenceHandleAs<Event>(hEvent);
    return event && event->Set();
}

BOOL ResetEvent(HANDLE hEvent) {
    auto event = platform::ReferenceHandleAs<Event>(hEvent);
    return event && event->Reset();
}
