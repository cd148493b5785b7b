// RasEnumEntriesA over the stand-in phonebook: the subkeys of HKCU
// Software\VxPlatform\RAS\Phonebook, one per entry, in registry order.
#include <platform/ras.h>
#include <platform/registry.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kPhonebookKey = "Software\\VxPlatform\\RAS\\Phonebook";

// A key that cannot be opened gives an empty list, which the caller reports as no entries and not
// as an error.
std::vector<std::string> EntryNames() {
    std::vector<std::string> names;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPhonebookKey, 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS)
        return names;
    char name[RAS_MaxEntryName + 1];
    for (DWORD index = 0;; ++index) {
        // Must be set again on each turn, since RegEnumKeyExA replaces it with the length of the
        // name, without the NUL.
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, size);
    }
    RegCloseKey(key);
    return names;
}

} // namespace

DWORD RasEnumEntriesA(LPCSTR reserved, LPCSTR lpszPhonebook, LPRASENTRYNAMEA lprasentryname, LPDWORD lpcb,
                      LPDWORD lpcEntries) {
    if (reserved || !lpcb || !lpcEntries)
        return ERROR_INVALID_PARAMETER;
    if (lpszPhonebook)
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    // Only the first entry's dwSize is checked, as the caller need not fill in the others.
    if (lprasentryname && lprasentryname->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    const std::vector<std::string> names = EntryNames();
    const auto needed = static_cast<DWORD>(names.size() * sizeof(RASENTRYNAMEA));
    *lpcEntries = static_cast<DWORD>(names.size());
    // A caller can ask for the size first. With three entries and no buffer it gets 3 *
    // sizeof(RASENTRYNAMEA), a count of 3 and ERROR_BUFFER_TOO_SMALL; with no entries the same
    // call succeeds with 0.
    if (!lprasentryname || *lpcb < needed) {
        *lpcb = needed;
        return needed ? ERROR_BUFFER_TOO_SMALL : ERROR_SUCCESS;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        RASENTRYNAMEA& entry = lprasentryname[i];
        entry.dwSize = sizeof(RASENTRYNAMEA);
        // Clearing the whole field supplies the final NUL, which the memcpy does not bring.
        std::memset(entry.szEntryName, 0, sizeof entry.szEntryName);
        std::memcpy(entry.szEntryName, names[i].data(), names[i].size());
    }
    *lpcb = needed;
    return ERROR_SUCCESS;
}
