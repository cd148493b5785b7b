#pragma once

// The process's open registry keys: each HKEY names a key of a hive and the
// access it was opened with. Handle numbers are never reused, so a closed
// handle stays invalid.

#include "registry/hive.h"

#include <platform/registry.h>

#include <mutex>
#include <optional>
#include <unordered_map>

namespace platform {

struct OpenedKey {
    Hive* hive = nullptr;
    KeyId id = 0;
    REGSAM access = 0;
};

class KeyTable {
public:
    static KeyTable& Instance();

    HKEY Add(const OpenedKey& key);
    std::optional<OpenedKey> Find(HKEY handle);
    bool Remove(HKEY handle);

private:
    std::mutex m_mutex;
    std::unordered_map<uintptr_t, OpenedKey> m_keys;
    uintptr_t m_next = 0x1000;
};

} // namespace platform
