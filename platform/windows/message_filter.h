#pragma once

// Which messages GetMessageA and PeekMessageA may return.

#include <platform/windows.h>

namespace platform {

// The window filter value that selects only messages posted to the thread.
inline HWND ThreadMessagesOnly() {
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
}

struct MessageFilter {
    HWND hwnd = nullptr; // null: every message of the thread
    UINT min = 0;        // min and max both 0: every message number
    UINT max = 0;

    bool Matches(HWND target, UINT message) const {
        if (hwnd == ThreadMessagesOnly()) {
            if (target)
                return false;
        } else if (hwnd && target != hwnd) {
            return false;
        }
        return (min == 0 && max == 0) || (message >= min && message <= max);
    }
};

} // namespace platform
