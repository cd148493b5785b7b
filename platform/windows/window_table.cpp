#include "windows/window_table.h"

#include <random>
#include <unistd.h>

namespace platform {

WindowTable& WindowTable::Instance() {
    // Never destroyed: threads that outlive static destruction may still use it.
    static auto* table = new WindowTable;
    return *table;
}

// A random start makes it unlikely that a handle kept from a dead process
// names a window of a later process that got the same id.
WindowTable::WindowTable() : m_next(std::random_device{}() & 0x3FFFFFFF) {}

HWND WindowTable::NewHandle() {
    std::lock_guard lock(m_mutex);
    uint32_t low;
    do
        low = ++m_next;
    while (low == 0);
    const uint64_t value = (static_cast<uint64_t>(::getpid()) << 32) | low;
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(value));
}

void WindowTable::Add(std::shared_ptr<Window> window) {
    std::lock_guard lock(m_mutex);
    m_windows.emplace(window->Handle(), std::move(window));
}

std::shared_ptr<Window> WindowTable::Find(HWND hwnd) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second;
}

void WindowTable::Remove(HWND hwnd) {
    std::lock_guard lock(m_mutex);
    m_windows.erase(hwnd);
}

std::vector<std::shared_ptr<Window>> WindowTable::OfThread(DWORD threadId) const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& [hwnd, window] : m_windows)
        if (window->ThreadId() == threadId)
            result.push_back(window);
    return result;
}

std::vector<std::shared_ptr<Window>> WindowTable::All() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<Window>> result;
    for (const auto& [hwnd, window] : m_windows)
        result.push_back(window);
    return result;
}

} // namespace platform
