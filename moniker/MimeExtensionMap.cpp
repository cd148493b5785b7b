/*
 * Answers lookups from one map shared by the process, which Fill loads from the registry under the
 * map's lock. Once bFilled is set the registry is not read again, so later changes to the database
 * go unseen.
 */
#include "moniker/MimeExtensionMap.h"

#include <platform/registry.h>

#include <map>
#include <mutex>

namespace {

constexpr char kDatabase[] = "MIME\\Database\\Content Type\\";
constexpr DWORD kNameSize = 260;

struct SMimeMap {
    std::mutex mutex;
    bool bFilled = false;
    std::map<std::string, std::string> extensions;
};

SMimeMap& TheMap() {
    static SMimeMap map;
    return map;
}

// Called with the map's lock held.
void Fill(SMimeMap& map) {
    HKEY hDatabase = nullptr;
    // Leaves bFilled unset, so the next lookup tries again; empty entries added meanwhile are
    // overwritten when a fill finds their types.
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, kDatabase, 0, KEY_READ, &hDatabase) != ERROR_SUCCESS)
        return;
    for (DWORD dwIndex = 0;; ++dwIndex) {
        char szName[kNameSize];
        // Reset on each pass, because the call replaces it with the length of the name it
        // returned.
        DWORD cchName = sizeof szName;
        if (RegEnumKeyExA(hDatabase, dwIndex, szName, &cchName, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        HKEY hType = nullptr;
        if (RegOpenKeyExA(hDatabase, szName, 0, KEY_READ, &hType) != ERROR_SUCCESS)
            continue;
        char szExtension[kNameSize] = {};
        // One byte short of the zeroed buffer, so the text stays terminated even when the stored
        // value has no terminator.
        DWORD cbExtension = sizeof szExtension - 1, dwType = 0;
        if (RegQueryValueExA(hType, "Extension", nullptr, &dwType, reinterpret_cast<BYTE*>(szExtension),
                             &cbExtension) == ERROR_SUCCESS &&
            dwType == REG_SZ)
            map.extensions[szName] = std::string(szExtension);
        RegCloseKey(hType);
    }
    RegCloseKey(hDatabase);
    map.bFilled = true;
}

} // namespace

std::string LookUpMimeExtension(const std::string& strType) {
    SMimeMap& map = TheMap();
    std::lock_guard lock(map.mutex);
    if (!map.bFilled)
        Fill(map);
    return map.extensions[strType];
}
