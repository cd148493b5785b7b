#pragma once

#include "core/decoded.h"

#include <platform/types.h>

#include <cstdint>
#include <span>
#include <type_traits>

namespace platform {

// Who owns a mutex, or holds the turn of a named auto-reset event: a thread
// (tid 0 for a whole process) of a process that is told apart from a later
// process with the same id by its start time.
struct OwnerId {
    uint32_t pid = 0;
    uint32_t tid = 0;
    uint64_t startTime = 0;

    bool IsNone() const { return pid == 0; }
    bool SameProcess(const OwnerId& other) const { return pid == other.pid && startTime == other.startTime; }
    bool operator==(const OwnerId&) const = default;
};

enum class ObjectKind : uint32_t { Event = 1, Mutex = 2, Semaphore = 3 };

// The state of an event, mutex or semaphore: in memory for an unnamed object,
// in the object's file in the runtime directory for a named one. Only
// processes of this machine and user share it, so it is kept in native layout.
struct SharedRecord {
    static constexpr uint32_t kMagic = 0x4B4F5856;

    uint32_t magic = kMagic;
    ObjectKind kind = ObjectKind::Event;
    uint32_t manualReset = 0; // event
    uint32_t signalled = 0;   // event
    OwnerId owner;            // mutex owner; the turn holder of a named auto-reset event
    uint32_t recursion = 0;   // mutex
    uint32_t abandoned = 0;   // mutex
    int32_t count = 0;        // semaphore
    int32_t maximum = 0;      // semaphore

    bool operator==(const SharedRecord&) const = default;
};
// Stored as its bytes: no padding may hold stale memory.
static_assert(std::has_unique_object_representations_v<SharedRecord>);

// The record at the start of an object's file, checked as a whole: its kind,
// and each field in the range its kind gives it (unused fields zero). Any
// other process of the user may have written the bytes, or a crash cut them.
VXAPI Decoded<SharedRecord> DecodeSharedRecord(std::span<const unsigned char> bytes);

} // namespace platform
