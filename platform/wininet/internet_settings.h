#pragma once

// The settings of the internet functions, in the user's hive under
// HKCU\Software\VxPlatform\Internet: "CacheLimit" (REG_DWORD, kilobytes),
// "ConnectTimeout" (REG_DWORD, milliseconds), "User Agent" (REG_SZ).

#include <platform/types.h>

#include <optional>
#include <string>

namespace platform {

// The value when it is there with that type (and a number not 0, a text not
// empty).
std::optional<DWORD> InternetSettingNumber(const char* name);
std::optional<std::string> InternetSettingText(const char* name);

} // namespace platform
