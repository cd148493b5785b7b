// An object record with any content: refused with a reason, or a record that
// keeps the invariants its kind's code relies on.
#include "kernel/shared_record.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    const auto record = DecodeSharedRecord({data, size});
    if (!record) {
        if (!record.Reason())
            __builtin_trap();
        return 0;
    }
    if (size < sizeof(SharedRecord) || std::memcmp(&*record, data, sizeof(SharedRecord)) != 0)
        __builtin_trap();
    switch (record->kind) {
    case ObjectKind::Event:
        if (record->manualReset > 1 || record->signalled > 1)
            __builtin_trap();
        break;
    case ObjectKind::Mutex:
        if (record->owner.IsNone() != (record->recursion == 0))
            __builtin_trap();
        break;
    case ObjectKind::Semaphore:
        if (record->count < 0 || record->count > record->maximum)
            __builtin_trap();
        break;
    default:
        __builtin_trap();
    }
    return 0;
}
