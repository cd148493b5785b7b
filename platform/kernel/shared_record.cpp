/*
 * Turns the raw bytes of an object's file into a SharedRecord, or into a refusal that carries its
 * reason. DecodeSharedRecord checks length and magic, then hands its copy to the decoder of the
 * record's kind, which accepts it only when that kind's own fields agree and the others are zero.
 */
#include "kernel/shared_record.h"

#include <cstring>

namespace platform {
namespace {

using Result = Decoded<SharedRecord>;

Result DecodeEvent(const SharedRecord& r) {
    if (r.manualReset > 1 || r.signalled > 1)
        return Result::Refused("event flag neither 0 nor 1");
    // The turn belongs to a whole process, so tid stays 0; with pid 0 the start time must be 0
    // too, which leaves one form for "no holder".
    if (r.owner.tid != 0 || (r.owner.IsNone() && !(r.owner == OwnerId{})))
        return Result::Refused("event turn held by something other than a process");
    if (r.recursion || r.abandoned || r.count || r.maximum)
        return Result::Refused("event with fields of another kind");
    return r;
}

Result DecodeMutex(const SharedRecord& r) {
    if (r.abandoned > 1)
        return Result::Refused("mutex abandoned flag neither 0 nor 1");
    // Owned goes with a recursion of 1 or more, free with 0: pid 0 with recursion 2 is refused,
    // and so is pid 40 with recursion 0.
    if (r.owner.IsNone() != (r.recursion == 0) || (r.owner.IsNone() && !(r.owner == OwnerId{})))
        return Result::Refused("mutex owner and recursion disagree");
    if (r.manualReset || r.signalled || r.count || r.maximum)
        return Result::Refused("mutex with fields of another kind");
    return r;
}

Result DecodeSemaphore(const SharedRecord& r) {
    if (r.maximum <= 0 || r.count < 0 || r.count > r.maximum)
        return Result::Refused("semaphore count outside 0..maximum");
    if (r.manualReset || r.signalled || !(r.owner == OwnerId{}) || r.recursion || r.abandoned)
        return Result::Refused("semaphore with fields of another kind");
    return r;
}

} // namespace

Decoded<SharedRecord> DecodeSharedRecord(std::span<const unsigned char> bytes) {
    if (bytes.size() < sizeof(SharedRecord))
        return Result::Refused("record cut short");
    SharedRecord record;
    // Copied, not cast, because the span promises no alignment; bytes after the record are
    // ignored.
    std::memcpy(&record, bytes.data(), sizeof record);
    if (record.magic != SharedRecord::kMagic)
        return Result::Refused("not an object record");
    switch (record.kind) {
    case ObjectKind::Event:
        return DecodeEvent(record);
    case ObjectKind::Mutex:
        return DecodeMutex(record);
    case ObjectKind::Semaphore:
        return DecodeSemaphore(record);
    }
    return Result::Refused("unknown kind of object");
}

} // namespace platform
