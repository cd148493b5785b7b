// GetVersionExA: the emulated Windows version, from the environment, the
// machine hive or the built-in default (see platform/process.h).

#include <platform/errors.h>
#include <platform/process.h>
#include <platform/registry.h>
#include <platform/trace.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

namespace {

// Windows XP Professional, Service Pack 2.
struct WindowsVersion {
    // These initial values stand for each field that neither the hive nor the environment sets.
    DWORD platformId = VER_PLATFORM_WIN32_NT;
    DWORD majorVersion = 5;
    DWORD minorVersion = 1;
    DWORD buildNumber = 2600;
    std::string csdVersion = "Service Pack 2";
    DWORD servicePackMajor = 2;
    DWORD servicePackMinor = 0;
    DWORD suiteMask = VER_SUITE_SINGLEUSERTS;
    DWORD productType = VER_NT_WORKSTATION;
};

// Maps a configuration name to the member it sets. Both readers walk this table, so a new numeric
// field needs a member and a row here to be configurable from either source.
const struct {
    const char* name;
    DWORD WindowsVersion::*field;
} kNumberFields[] = {
    {"PlatformId", &WindowsVersion::platformId},
    {"MajorVersion", &WindowsVersion::majorVersion},
    {"MinorVersion", &WindowsVersion::minorVersion},
    {"BuildNumber", &WindowsVersion::buildNumber},
    {"ServicePackMajor", &WindowsVersion::servicePackMajor},
    {"ServicePackMinor", &WindowsVersion::servicePackMinor},
    {"SuiteMask", &WindowsVersion::suiteMask},
    {"ProductType", &WindowsVersion::productType},
};
constexpr const char* kCsdField = "CSDVersion";
constexpr const char* kConfigKey = "SOFTWARE\\VxPlatform\\WindowsVersion";
constexpr const char* kConfigVariable = "VX_WINDOWS_VERSION";

// Overlays the values found in the hive on version. Without the key nothing changes, and a value
// that is missing or of the wrong type leaves just its own field as it was.
void ReadMachineHive(WindowsVersion& version) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    for (const auto& [name, field] : kNumberFields) {
        // Declared inside the loop because the query overwrites size, which must hold the buffer's
        // capacity again for the next name.
        DWORD type = 0, value = 0, size = sizeof(value);
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
                ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof(value))
            version.*field = value;
    }
    // The query is told of one byte less than the zeroed buffer has, so text stored without a
    // terminator still ends in a null.
    char csd[128] = {};
    DWORD type = 0, size = sizeof(csd) - 1;
    if (RegQueryValueExA(key, kCsdField, nullptr, &type, reinterpret_cast<BYTE*>(csd), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        version.csdVersion = csd;
    RegCloseKey(key);
}

// Returns false, with version unchanged, for an unknown name or a number that does not parse
// whole.
bool SetField(WindowsVersion& version, std::string_view name, const std::string& text) {
    if (name == kCsdField) {
        // 127 characters and a terminator fill the 128 bytes of szCSDVersion.
        version.csdVersion = text.substr(0, 127);
        return true;
    }
    for (const auto& [fieldName, field] : kNumberFields) {
        if (name != fieldName)
            continue;
        char* end = nullptr;
        // Base 0 takes the base from the prefix: "2600" and "0xA28" give the same build, while
        // "010" is octal and gives 8.
        const unsigned long value = std::strtoul(text.c_str(), &end, 0);
        // Empty text needs its own test, since strtoul gives 0 for it and leaves end at the
        // terminator, as after a good number. The range test matters where unsigned long is wider
        // than a DWORD.
        if (text.empty() || *end || value > 0xFFFFFFFFul)
            return false;
        version.*field = static_cast<DWORD>(value);
        return true;
    }
    return false;
}

// Applies the items from left to right, so the last of two items for one field wins. Spaces are
// not trimmed, neither around names nor in values.
void ReadEnvironment(WindowsVersion& version) {
    const char* config = std::getenv(kConfigVariable);
    if (!config)
        return;
    std::string_view rest = config;
    while (!rest.empty()) {
        const std::string_view item = rest.substr(0, rest.find(';'));
        // Drops the item and its semicolon. The last item may have none, and remove_prefix must
        // not go past the end: for "A=1" the item's size plus one is 4, cut to 3.
        rest.remove_prefix(std::min(rest.size(), item.size() + 1));
        if (item.empty())
            continue;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos ||
            !SetField(version, item.substr(0, eq), std::string(item.substr(eq + 1)))) {
            // One message per process, for the first bad item met, since each version query parses
            // the variable again. The precision in the format is needed because item is a view
            // into the variable and does not end in a null.
            static std::once_flag warned;
            std::call_once(warned, [&] {
                VxTraceError("vxplatform", "%s: ignoring \"%.*s\" (expected Field=value)", kConfigVariable,
                             static_cast<int>(item.size()), item.data());
            });
        }
    }
}

// The extended structure arrived with NT 4.0 Service Pack 6.
bool HasExtendedInfo(const WindowsVersion& v) {
    // With platform NT, 4.0 passes from service pack 6 and 5.1 passes with any; platform 1 never
    // does.
    return v.platformId == VER_PLATFORM_WIN32_NT &&
           (v.majorVersion > 4 || (v.majorVersion == 4 && v.servicePackMajor >= 6));
}

} // namespace

BOOL GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
    if (!lpVersionInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The order sets the precedence, field by field: defaults, then the hive, then the
    // environment. Nothing is cached, so a changed configuration shows in the next call.
    WindowsVersion version;
    ReadMachineHive(version);
    ReadEnvironment(version);

    const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
    const bool extended = size == sizeof(OSVERSIONINFOEXA);
    // The size the caller filled in selects the form. Both failures return before the first write,
    // so the caller's structure stays as it was.
    if ((size != sizeof(OSVERSIONINFOA) && !extended) || (extended && !HasExtendedInfo(version))) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }

    OSVERSIONINFOA& info = *lpVersionInformation;
    info.dwMajorVersion = version.majorVersion;
    info.dwMinorVersion = version.minorVersion;
    // The build keeps its low 16 bits, which leaves the high word free for the version: 4.10 build
    // 2222 becomes 0x040A08AE.
    info.dwBuildNumber = version.buildNumber & 0xFFFF;
    if (version.platformId == VER_PLATFORM_WIN32_WINDOWS)
        info.dwBuildNumber |= (version.majorVersion & 0xFF) << 24 | (version.minorVersion & 0xFF) << 16;
    info.dwPlatformId = version.platformId;
    // string::copy adds no terminator; the zero fill and the byte held back supply it.
    std::memset(info.szCSDVersion, 0, sizeof(info.szCSDVersion));
    version.csdVersion.copy(info.szCSDVersion, sizeof(info.szCSDVersion) - 1);
    // A short-form buffer ends before these fields, so they are written only when the caller's
    // size covers them.
    if (extended) {
        auto& ex = reinterpret_cast<OSVERSIONINFOEXA&>(info);
        ex.wServicePackMajor = static_cast<WORD>(version.servicePackMajor);
        ex.wServicePackMinor = static_cast<WORD>(version.servicePackMinor);
        ex.wSuiteMask = static_cast<WORD>(version.suiteMask);
        ex.wProductType = static_cast<BYTE>(version.productType);
        ex.wReserved = 0;
    }
    return TRUE;
}
