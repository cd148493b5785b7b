#pragma once

// The windows of this process by handle. A handle carries the process id in
// its upper 32 bits, so handles are unique among the user's processes and any
// process can tell whose window a handle names.

#include "windows/window.h"

#include <memory>
#include <mutex>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

namespace platform {

// The process that owns a window handle.
inline pid_t ProcessOfHandle(HWND hwnd) {
    return static_cast<pid_t>(reinterpret_cast<uintptr_t>(hwnd) >> 32);
}

class WindowTable {
public:
    static WindowTable& Instance();

    HWND NewHandle();
    void Add(std::shared_ptr<Window> window);
    // Null when the handle names no live window of this process.
    std::shared_ptr<Window> Find(HWND hwnd) const;
    void Remove(HWND hwnd);
    // The windows of one thread, or of every thread.
    std::vector<std::shared_ptr<Window>> OfThread(DWORD threadId) const;
    std::vector<std::shared_ptr<Window>> All() const;

private:
    WindowTable();

    mutable std::mutex m_mutex;
    std::unordered_map<HWND, std::shared_ptr<Window>> m_windows;
    uint32_t m_next;
};

} // namespace platform
