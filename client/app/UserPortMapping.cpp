#include "client/app/UserPortMapping.h"

#include "runtime/RegStringMap.h"

#include <platform/registry.h>

#include <cstring>
#include <random>
#include <string>

namespace {

constexpr char kPortMappingKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping";
constexpr char kUsersKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\USERS";
constexpr char kPOP3Key[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\POP3";
constexpr char kSMTPKey[] = "SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\SMTP";
constexpr char kUserValue[] = "User";
constexpr char kAvailPortsValue[] = "AvailPorts";
constexpr DWORD kUserBytes = 256;

std::string NewUserId() {
    std::random_device random;
    return std::to_string(std::uniform_int_distribution<unsigned>(1, 0x7FFFFFFF)(random));
}

std::string ReadUser(HKEY hKey) {
    char text[kUserBytes + 1] = {};
    DWORD dwType = 0, cbData = kUserBytes;
    if (RegQueryValueExA(hKey, kUserValue, nullptr, &dwType, reinterpret_cast<BYTE*>(text), &cbData) !=
            ERROR_SUCCESS ||
        dwType != REG_SZ)
        return {};
    return std::string(text, strnlen(text, cbData));
}

void WriteUser(HKEY hKey, const std::string& id) {
    RegSetValueExA(hKey, kUserValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                   static_cast<DWORD>(id.size() + 1));
}

// Whether the machine lists the id; read without write access, which a
// user may not have.
bool IsListedUser(const std::string& id) {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsersKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return false;
    const bool bListed =
        RegQueryValueExA(hKey, id.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bListed;
}

// Lists the id on the machine; whether it is listed now (the string map
// stores without telling, so it is read back).
bool ListUser(const std::string& id) {
    {
        CRegStringMap users;
        if (!users.Load(HKEY_LOCAL_MACHINE, kUsersKey))
            return false;
        users.SetAt(id.c_str(), id.c_str());
        users.Save();
    }
    return IsListedUser(id);
}

DWORD ReadAvailPorts() {
    DWORD dwValue = 0, dwType = 0, cbData = sizeof dwValue;
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortMappingKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 0;
    if (RegQueryValueExA(hKey, kAvailPortsValue, nullptr, &dwType, reinterpret_cast<BYTE*>(&dwValue),
                         &cbData) != ERROR_SUCCESS ||
        cbData != sizeof dwValue)
        dwValue = 0;
    RegCloseKey(hKey);
    return dwValue;
}

// Deletes the mappings of a table; the entry of pszStandardPort, when
// given, stays.
void ClearMappings(LPCSTR pszKey, LPCSTR pszStandardPort) {
    CRegStringMap table;
    if (!table.Load(HKEY_CURRENT_USER, pszKey))
        return;
    CString strStandard;
    const BOOL bKeep = pszStandardPort && table.Lookup(pszStandardPort, strStandard);
    table.ClearAll();
    if (bKeep)
        table.SetAt(pszStandardPort, strStandard.GetString());
    table.Save();
}

// Looks at the user's id; true when the user is new to the machine.
bool CheckUser() {
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kPortMappingKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &hKey) !=
        ERROR_SUCCESS) {
        // A user without a mapping key has no mappings to drop.
        if (RegCreateKeyA(HKEY_CURRENT_USER, kPortMappingKey, &hKey) != ERROR_SUCCESS)
            return false;
        const std::string id = NewUserId();
        WriteUser(hKey, id);
        ListUser(id);
        RegCloseKey(hKey);
        return false;
    }
    bool bNewUser = false;
    const std::string user = ReadUser(hKey);
    if (user.empty() || !IsListedUser(user)) {
        const std::string id = NewUserId();
        if (ListUser(id)) {
            WriteUser(hKey, id);
            bNewUser = true;
        } else if (user.empty()) {
            WriteUser(hKey, id);
        }
    }
    RegCloseKey(hKey);
    return bNewUser;
}

} // namespace

void CheckUserPortMapping() {
    try {
        const bool bNewUser = CheckUser();
        if (bNewUser) {
            ClearMappings(kPOP3Key, nullptr);
            ClearMappings(kSMTPKey, nullptr);
        } else if (ReadAvailPorts() == 0) {
            ClearMappings(kPOP3Key, "110");
            ClearMappings(kSMTPKey, "25");
        }
    } catch (...) {
        // The proxy reads whatever the mappings hold.
    }
}
