/*
 * Hands out numbers for opened keys and finds the keys again, with one mutex over both the map and
 * the counter.
 */
#include "registry/key_table.h"

namespace platform {

KeyTable& KeyTable::Instance() {
    // Never destroyed, like the hives: keys may be closed during exit.
    static KeyTable* table = new KeyTable();
    return *table;
}

HKEY KeyTable::Add(const OpenedKey& key) {
    std::lock_guard lock(m_mutex);
    // The first handle is 0x1000, the next 0x1004.
    const uintptr_t handle = m_next;
    m_next += 4;
    m_keys.emplace(handle, key);
    return reinterpret_cast<HKEY>(handle);
}

std::optional<OpenedKey> KeyTable::Find(HKEY handle) {
    std::lock_guard lock(m_mutex);
    const auto it = m_keys.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_keys.end())
        return std::nullopt;
    // Returned as a copy, which stays valid if another thread removes the handle.
    return it->second;
}

bool KeyTable::Remove(HKEY handle) {
    std::lock_guard lock(m_mutex);
    return m_keys.erase(reinterpret_cast<uintptr_t>(handle)) == 1;
}

} // namespace platform
