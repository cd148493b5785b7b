#pragma once

// The handles of credentials and security contexts. A handle carries a
// number that names an entry of a process-wide table, never a pointer, so a
// stale or forged handle is refused (SEC_E_INVALID_HANDLE) rather than
// followed; dwUpper tells the two kinds apart.

#include <platform/sspi.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

template <class T, ULONG_PTR kKind> class SecurityHandles {
public:
    static SecurityHandles& Instance() {
        static SecurityHandles handles;
        return handles;
    }

    SecHandle Add(std::shared_ptr<T> object) {
        std::lock_guard lock(m_mutex);
        const ULONG_PTR id = ++m_lastId;
        m_objects.emplace(id, std::move(object));
        return SecHandle{id, kKind};
    }
    // The object a handle names, or null.
    std::shared_ptr<T> Find(const SecHandle* handle) {
        if (!handle || handle->dwUpper != kKind)
            return nullptr;
        std::lock_guard lock(m_mutex);
        const auto found = m_objects.find(handle->dwLower);
        return found == m_objects.end() ? nullptr : found->second;
    }
    // False when the handle names nothing.
    bool Remove(const SecHandle* handle) {
        if (!handle || handle->dwUpper != kKind)
            return false;
        std::lock_guard lock(m_mutex);
        return m_objects.erase(handle->dwLower) == 1;
    }

private:
    std::mutex m_mutex;
    ULONG_PTR m_lastId = 0;
    std::unordered_map<ULONG_PTR, std::shared_ptr<T>> m_objects;
};

} // namespace platform
