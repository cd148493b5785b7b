/*
 * Reads single settings from one registry key of the current user. Both public functions go
 * through Read, which opens and closes the key on each call, so a changed value is seen at the
 * next call.
 */
#include "wininet/internet_settings.h"

#include <platform/registry.h>

namespace platform {

namespace {

constexpr const char* kSettingsKey = "Software\\VxPlatform\\Internet";

// Reads the value into data when it has the type; its size, or nothing.
std::optional<DWORD> Read(const char* name, DWORD wanted, BYTE* data, DWORD room) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0, size = room;
    const LSTATUS status = RegQueryValueExA(key, name, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != wanted)
        return std::nullopt;
    return size;
}

} // namespace

std::optional<DWORD> InternetSettingNumber(const char* name) {
    DWORD value = 0;
    // An empty optional also compares unequal to the size, so a missing value and a short one both
    // end here.
    if (Read(name, REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value) != sizeof value || value == 0)
        return std::nullopt;
    return value;
}

std::optional<std::string> InternetSettingText(const char* name) {
    char text[1024] = {};
    // One byte less than the array is offered, and the array starts zeroed, so the text ends in a
    // NUL even if the stored value has none.
    if (!Read(name, REG_SZ, reinterpret_cast<BYTE*>(text), sizeof text - 1) || text[0] == '\0')
        return std::nullopt;
    return std::string(text);
}

} // namespace platform
