#pragma once

// What travels between the user's processes: one fixed-size packet per
// posted or sent message and per reply, over a Unix seqpacket socket. Only
// integer parameters cross, so only messages whose parameters are plain
// numbers may be carried.

#include <platform/windows.h>

#include <cstdint>

namespace platform {

enum class WireKind : uint32_t { Post = 1, Send = 2, Reply = 3 };

struct WireMessage {
    static constexpr uint32_t kMagic = 0x4D575856; // "VXWM"

    uint32_t magic = kMagic;
    WireKind kind = WireKind::Post;
    uint64_t hwnd = 0;
    uint32_t message = 0;
    uint32_t error = 0; // in a reply: 0, or the Win32 error that kept the message from its window
    uint64_t wParam = 0;
    int64_t lParam = 0;
    int64_t result = 0;
};
static_assert(sizeof(WireMessage) == 48);

// Private (WM_USER and up) and registered messages cross as numbers, and the
// few system messages whose parameters are numbers; messages that carry
// pointers (WM_SETTEXT, WM_COPYDATA, WM_TIMER's callback, ...) do not.
inline bool CanCrossProcesses(UINT message) {
    if (message >= WM_USER)
        return message <= 0xFFFF;
    switch (message) {
    case WM_NULL:
    case WM_CLOSE:
    case WM_QUERYENDSESSION:
    case WM_QUIT:
    case WM_ENDSESSION:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
        return true;
    default:
        return false;
    }
}

} // namespace platform
