#pragma once

// Test helpers over the public registry calls: values as byte strings and a
// whole key tree as one comparable picture.

#include <platform/registry.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxtest::registry {

struct Value {
    std::string name;
    DWORD type;
    std::string data;
    bool operator==(const Value&) const = default;
};

inline LSTATUS Set(HKEY key, const char* name, DWORD type, std::string_view data) {
    return RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

inline LSTATUS SetDword(HKEY key, const char* name, DWORD value) {
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The value's type and bytes, or nothing when it cannot be read.
inline std::optional<std::pair<DWORD, std::string>> Get(HKEY key, const char* name) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    data.resize(size);
    return std::make_pair(type, data);
}

// The same for a value of the key root\path, which is opened for reading.
inline std::optional<std::pair<DWORD, std::string>> GetAt(HKEY root, const std::string& path,
                                                          const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    auto value = Get(key, name);
    RegCloseKey(key);
    return value;
}

// Every key below root\path (path included) with its values in enumeration
// order, keyed by the path relative to root; empty when the key is missing.
using Snapshot = std::map<std::string, std::vector<Value>>;

inline void Collect(HKEY key, const std::string& path, Snapshot& snapshot) {
    auto& values = snapshot[path];
    // On the heap: keys nest up to 510 levels, one call each.
    std::vector<char> buffer(16384);
    char* name = buffer.data();
    const auto bufferSize = static_cast<DWORD>(buffer.size());
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = bufferSize, type = 0, dataSize = 0;
        if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, nullptr, &dataSize) != ERROR_SUCCESS)
            break;
        std::string data(dataSize, '\0');
        nameSize = bufferSize;
        RegEnumValueA(key, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &dataSize);
        values.push_back({name, type, data});
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameSize = bufferSize;
        if (RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY child = nullptr;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &child) == ERROR_SUCCESS) {
            Collect(child, path.empty() ? name : path + "\\" + name, snapshot);
            RegCloseKey(child);
        }
    }
}

inline Snapshot Take(HKEY root, const char* path = "") {
    Snapshot snapshot;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        Collect(key, path, snapshot);
        RegCloseKey(key);
    }
    return snapshot;
}

// The snapshot without the values called name (compared case-sensitively, as
// the programs that write them spell them): what a test lets differ.
inline Snapshot WithoutValues(Snapshot snapshot, std::string_view name) {
    for (auto& [path, values] : snapshot)
        std::erase_if(values, [name](const Value& value) { return value.name == name; });
    return snapshot;
}

} // namespace vxtest::registry
