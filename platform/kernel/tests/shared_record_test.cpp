// Records of named objects as other processes of the user may have left
// them: whole and valid ones decode, anything else is refused with a reason.

#include "kernel/shared_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using platform::ObjectKind;
using platform::OwnerId;
using platform::SharedRecord;

// A plain copy of the struct's memory, the same form in which the damaged-record test writes a
// record to an object's file.
std::vector<unsigned char> Bytes(const SharedRecord& record) {
    std::vector<unsigned char> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    return bytes;
}

// Builds a record that is valid for its kind, so that a refusal can be put down to what edit
// changed. The edit runs last and may override the maximum set here, as the case with a maximum of
// 0 does.
SharedRecord Of(ObjectKind kind, const std::function<void(SharedRecord&)>& edit = {}) {
    SharedRecord record;
    record.kind = kind;
    if (kind == ObjectKind::Semaphore)
        record.maximum = 1;
    // Calling an empty std::function throws, so a record without an edit skips the call.
    if (edit)
        edit(record);
    return record;
}

// The middle number tells the two owners apart: nonzero names a thread, zero a process as a whole.
// The cases use the first for a mutex and the second for an event's turn.
constexpr OwnerId kThread{42, 43, 44};
constexpr OwnerId kProcess{42, 0, 44};

// Each case changes little from a valid record, and many come in pairs: a semaphore of 5 out of 5
// decodes, while one of 2 out of 1 is refused.
TEST(SharedRecord, DecodesOnlyRecordsThatAnObjectCanHave) {
    const struct {
        const char* how;
        SharedRecord record;
        bool valid;
    } cases[] = {
        {"event, auto-reset with a turn holder", Of(ObjectKind::Event, [](auto& r) { r.owner = kProcess; }),
         true},
        {"event, manual-reset and set",
         Of(ObjectKind::Event, [](auto& r) { r.manualReset = r.signalled = 1; }), true},
        {"event flag of 2", Of(ObjectKind::Event, [](auto& r) { r.signalled = 2; }), false},
        {"event turn held by a thread", Of(ObjectKind::Event, [](auto& r) { r.owner = kThread; }), false},
        {"event with a count", Of(ObjectKind::Event, [](auto& r) { r.count = 1; }), false},
        {"mutex, free", Of(ObjectKind::Mutex), true},
        {"mutex, owned twice over",
         Of(ObjectKind::Mutex,
            [](auto& r) {
                // Owner and recursion belong together. Both set is valid, while the two cases
                // further down set one without the other and are refused.
                r.owner = kThread;
                r.recursion = 2;
            }),
         true},
        {"mutex, abandoned", Of(ObjectKind::Mutex, [](auto& r) { r.abandoned = 1; }), true},
        {"mutex owned without recursion", Of(ObjectKind::Mutex, [](auto& r) { r.owner = kThread; }), false},
        {"mutex recursion without owner", Of(ObjectKind::Mutex, [](auto& r) { r.recursion = 1; }), false},
        {"mutex free but naming a thread",
         Of(ObjectKind::Mutex,
            [](auto& r) {
                // Only the middle number is set, which is neither a free mutex nor a full owner
                // like kThread.
                r.owner = OwnerId{0, 43, 0};
            }),
         false},
        {"mutex set like an event", Of(ObjectKind::Mutex, [](auto& r) { r.signalled = 1; }), false},
        {"semaphore, full", Of(ObjectKind::Semaphore, [](auto& r) { r.count = r.maximum = 5; }), true},
        {"semaphore past its maximum", Of(ObjectKind::Semaphore, [](auto& r) { r.count = 2; }), false},
        {"semaphore below zero", Of(ObjectKind::Semaphore, [](auto& r) { r.count = -1; }), false},
        {"semaphore without a maximum", Of(ObjectKind::Semaphore, [](auto& r) { r.maximum = 0; }), false},
        {"semaphore with an owner", Of(ObjectKind::Semaphore, [](auto& r) { r.owner = kThread; }), false},
        {"unknown kind", Of(static_cast<ObjectKind>(4)), false},
        {"not a record", Of(ObjectKind::Event, [](auto& r) { r.magic = 0; }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const auto bytes = Bytes(c.record);
        const auto decoded = platform::DecodeSharedRecord(bytes);
        // The reason is asked for only when decoding failed, and then it is printed if the case
        // should have been valid.
        EXPECT_EQ(static_cast<bool>(decoded), c.valid) << (decoded ? "" : decoded.Reason());
        if (decoded) {
            // A decoder that accepted the bytes but mixed up the fields would pass the check above
            // and fail here.
            EXPECT_EQ(*decoded, c.record);
        } else {
            EXPECT_NE(decoded.Reason(), nullptr);
        }
    }
}

TEST(SharedRecord, ARecordCutShortIsRefused) {
    const auto bytes = Bytes(Of(ObjectKind::Mutex));
    // Runs from no bytes at all up to one byte short of a whole record, so even a single missing
    // byte must be noticed.
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(platform::DecodeSharedRecord({bytes.data(), size})) << size;
    // The same bytes at full length decode, which shows that the length alone caused the refusals
    // above.
    EXPECT_TRUE(platform::DecodeSharedRecord(bytes));
}

} // namespace
