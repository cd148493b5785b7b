// A window record with any content: refused with a reason, or an entry that
// is written back to the very same bytes.
#include "windows/window_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace platform;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const HWND hwnd = reinterpret_cast<HWND>(uintptr_t{0x100000001});
    const auto entry = DecodeWindowRecord(hwnd, bytes);
    if (!entry) {
        if (!entry.Reason())
            __builtin_trap();
        return 0;
    }
    if (entry->hwnd != hwnd || EncodeWindowRecord(*entry) != bytes)
        __builtin_trap();
    return 0;
}
