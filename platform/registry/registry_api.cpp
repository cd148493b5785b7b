// The Win32 registry calls over the hives and the process's key table.

#include "registry/root_keys.h"

#include <platform/registry.h>

#include <cstring>

using namespace platform;

namespace {

// The rights that change a key or its values.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC | WRITE_OWNER;

// Generic and maximum rights become key rights; the rest pass unchanged.
REGSAM MapAccess(REGSAM desired, bool writable) {
    // The WOW64 flags choose a registry view and are not rights, so they are dropped along with
    // the generic bits before the access is stored.
    REGSAM access = desired & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL |
                                MAXIMUM_ALLOWED | KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    // On a read-only hive this gives KEY_READ, so the request passes the write check in
    // OpenOrCreate. GENERIC_ALL or GENERIC_WRITE would fail there.
    if (desired & MAXIMUM_ALLOWED)
        access |= writable ? KEY_ALL_ACCESS : KEY_READ;
    if (desired & GENERIC_READ)
        access |= KEY_READ;
    if (desired & GENERIC_WRITE)
        access |= KEY_WRITE;
    if (desired & GENERIC_EXECUTE)
        access |= KEY_EXECUTE;
    if (desired & GENERIC_ALL)
        access |= KEY_ALL_ACCESS;
    return access;
}

// Resolves a handle that must carry the given rights.
DWORD Use(HKEY handle, REGSAM rights, OpenedKey& key) {
    if (const DWORD result = ResolveKey(handle, key); result != ERROR_SUCCESS)
        return result;
    // Every requested bit must be present. With rights of 0 only the handle itself is checked.
    return (key.access & rights) == rights ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// NULL and "" both name the default value. The result points into the caller's string.
std::string_view ValueName(LPCSTR name) {
    return name ? name : "";
}

// A name into a buffer of *cch characters counting the NUL; on success *cch
// becomes its length without the NUL.
DWORD CopyName(const std::string& name, LPSTR buffer, LPDWORD cch) {
    // "Run" needs a count of at least 4 and comes back as 3. When the name does not fit, the count
    // is left as it was.
    if (name.size() + 1 > *cch)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *cch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Data into an optional buffer of *cb bytes; *cb becomes the size of the data,
// also when it does not fit (ERROR_MORE_DATA) and when no buffer is given.
DWORD CopyData(const std::vector<uint8_t>& data, LPBYTE buffer, LPDWORD cb) {
    // Without a size pointer there is nowhere to report to, which is fine only if no data is
    // wanted either.
    if (!cb)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(data.size());
    DWORD result = ERROR_SUCCESS;
    // *cb is read only when there is a buffer, so a caller asking for the size need not set it.
    // Data that does not fit is not copied in part.
    if (buffer && *cb < size)
        result = ERROR_MORE_DATA;
    else if (buffer && size)
        std::memcpy(buffer, data.data(), size);
    *cb = size;
    return result;
}

// Reports an empty class, as RegCreateKeyExA ignores the class it is given. The buffer is written
// only if its count leaves room for the NUL.
void EmptyClass(LPSTR lpClass, LPDWORD lpcchClass) {
    if (lpClass && lpcchClass && *lpcchClass)
        *lpClass = '\0';
    if (lpcchClass)
        *lpcchClass = 0;
}

// Opens (or with create, creates) the key at lpSubKey below hKey.
LSTATUS OpenOrCreate(HKEY hKey, LPCSTR lpSubKey, REGSAM samDesired, bool create, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    OpenedKey parent;
    // Opening asks for no right on the parent handle; only creating does, further down.
    if (const DWORD result = ResolveKey(hKey, parent); result != ERROR_SUCCESS)
        return result;
    KeyPath path;
    if (const DWORD result = SplitKeyPath(lpSubKey, path); result != ERROR_SUCCESS)
        return result;
    Hive& hive = *parent.hive;
    const bool writable = hive.Writable();
    const REGSAM access = MapAccess(samDesired, writable);
    // Judged by the rights asked for, before the key is looked up: a write request on a read-only
    // hive is denied whether or not the key exists.
    if ((access & kWriteRights) && !writable)
        return ERROR_ACCESS_DENIED;

    KeyId id = 0;
    // Tried first even when creating, so that an existing key can be opened through a parent
    // without KEY_CREATE_SUB_KEY. Only a key that was not found goes on to CreateKey; other errors
    // are returned.
    DWORD result = hive.OpenKey(parent.id, path, id);
    bool created = false;
    if (result == ERROR_FILE_NOT_FOUND && create) {
        if (!(parent.access & KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        result = hive.CreateKey(parent.id, path, id, created);
    }
    // Nothing has been stored in the caller's variables up to here, so a failure leaves them
    // unchanged. A success adds a new table entry, even for an empty path, and each such handle is
    // closed separately.
    if (result != ERROR_SUCCESS)
        return result;
    *phkResult = KeyTable::Instance().Add({&hive, id, access});
    if (lpdwDisposition)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Deletes the key at lpSubKey below hKey, or hKey itself when there is no
// subkey (never a predefined key).
LSTATUS DeleteKey(HKEY hKey, LPCSTR lpSubKey, bool tree) {
    const bool self = !lpSubKey || !*lpSubKey;
    if (self && IsPredefinedKey(hKey))
        return ERROR_ACCESS_DENIED;
    OpenedKey key;
    // Deleting the handle's own key needs DELETE on it. For a subkey any valid handle will do, as
    // no right is asked for.
    if (const DWORD result = Use(hKey, self ? DELETE : 0, key); result != ERROR_SUCCESS)
        return result;
    KeyPath path;
    if (const DWORD result = SplitKeyPath(lpSubKey, path); result != ERROR_SUCCESS)
        return result;
    // When the handle's own key is meant, path is empty and key.id alone names it.
    return key.hive->DeleteKey(key.id, path, tree);
}

} // namespace

// The class, options and security attributes are ignored, so asking for a volatile key makes no
// difference.
LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM samDesired,
                        const SECURITY_ATTRIBUTES*, PHKEY phkResult, LPDWORD lpdwDisposition) {
    return OpenOrCreate(hKey, lpSubKey, samDesired, true, phkResult, lpdwDisposition);
}

LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    // MAXIMUM_ALLOWED makes the access depend on the hive: everything if it is writable, else
    // reading only.
    return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, true, phkResult, nullptr);
}

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, samDesired, false, phkResult, nullptr);
}

LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
    return OpenOrCreate(hKey, lpSubKey, MAXIMUM_ALLOWED, false, phkResult, nullptr);
}

LSTATUS RegCloseKey(HKEY hKey) {
    // Predefined keys are not closed and stay usable. A second close of any other handle finds
    // nothing to remove and reports an invalid handle.
    if (IsPredefinedKey(hKey) || KeyTable::Instance().Remove(hKey))
        return ERROR_SUCCESS;
    return ERROR_INVALID_HANDLE;
}

LSTATUS RegFlushKey(HKEY hKey) {
    // Every change is committed when its call returns.
    OpenedKey key;
    // Leaves only the handle to be checked.
    return ResolveKey(hKey, key);
}

LSTATUS VxRegChangeCount(HKEY hKey, ULONGLONG* pCount) {
    if (!pCount)
        return ERROR_INVALID_PARAMETER;
    // Any valid handle will do, and the count is that of the whole hive, not of this key.
    OpenedKey key;
    if (const DWORD result = ResolveKey(hKey, key); result != ERROR_SUCCESS)
        return result;
    uint64_t count = 0;
    const DWORD result = key.hive->ChangeCount(count);
    *pCount = count;
    return result;
}

LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                         LPDWORD lpcbData) {
    // CopyData would refuse this as well, but only after the lookup and after *lpType was written.
    if (lpData && !lpcbData)
        return ERROR_INVALID_PARAMETER;
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_QUERY_VALUE, key); result != ERROR_SUCCESS)
        return result;
    RegValue value;
    if (const DWORD result = key.hive->QueryValue(key.id, ValueName(lpValueName), value);
        result != ERROR_SUCCESS)
        return result;
    // Set before the data is copied, so the caller learns the type even with ERROR_MORE_DATA.
    if (lpType)
        *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    // NULL with a size of 0 is accepted and passed on as empty data.
    if (!lpData && cbData)
        return ERROR_NOACCESS;
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_SET_VALUE, key); result != ERROR_SUCCESS)
        return result;
    return key.hive->SetValue(key.id, ValueName(lpValueName), dwType, lpData, cbData);
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_SET_VALUE, key); result != ERROR_SUCCESS)
        return result;
    // A missing value is reported as the hive reports it; the import, in contrast, turns
    // ERROR_FILE_NOT_FOUND into success.
    return key.hive->DeleteValue(key.id, ValueName(lpValueName));
}

LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return DeleteKey(hKey, lpSubKey, false);
}

LSTATUS SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey) {
    return DeleteKey(hKey, pszSubKey, true);
}

LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    // With a subkey this is the same as SHDeleteKeyA. Without one the call goes to ClearKey
    // instead, so a predefined key is not turned away as in DeleteKey, but the handle must carry
    // all four rights.
    if (lpSubKey && *lpSubKey)
        return DeleteKey(hKey, lpSubKey, true);
    OpenedKey key;
    if (const DWORD result =
            Use(hKey, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE, key);
        result != ERROR_SUCCESS)
        return result;
    return key.hive->ClearKey(key.id);
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                      LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime) {
    if (!lpName || !lpcchName)
        return ERROR_INVALID_PARAMETER;
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_ENUMERATE_SUB_KEYS, key); result != ERROR_SUCCESS)
        return result;
    std::string name;
    FILETIME written;
    if (const DWORD result = key.hive->EnumKey(key.id, dwIndex, name, written); result != ERROR_SUCCESS)
        return result;
    // If the name does not fit, class and time are left alone and the same index can be tried
    // again with a larger buffer.
    if (const DWORD result = CopyName(name, lpName, lpcchName); result != ERROR_SUCCESS)
        return result;
    EmptyClass(lpClass, lpcchClass);
    if (lpftLastWriteTime)
        *lpftLastWriteTime = written;
    return ERROR_SUCCESS;
}

LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName) {
    // cchName is this function's own copy, so the length written back never reaches the caller.
    return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                      LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_QUERY_VALUE, key); result != ERROR_SUCCESS)
        return result;
    RegValue value;
    if (const DWORD result = key.hive->EnumValue(key.id, dwIndex, value); result != ERROR_SUCCESS)
        return result;
    // On success the count no longer holds the buffer's size. If the data then does not fit, it
    // must be set again before a retry: after "Path" it is 4, but 5 are needed.
    if (const DWORD result = CopyName(value.name, lpValueName, lpcchValueName); result != ERROR_SUCCESS)
        return result;
    if (lpType)
        *lpType = value.type;
    return CopyData(value.data, lpData, lpcbData);
}

LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD, LPDWORD lpcSubKeys,
                         LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                         LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                         LPFILETIME lpftLastWriteTime) {
    OpenedKey key;
    if (const DWORD result = Use(hKey, KEY_QUERY_VALUE, key); result != ERROR_SUCCESS)
        return result;
    RegKeyInfo info;
    if (const DWORD result = key.hive->QueryInfo(key.id, info); result != ERROR_SUCCESS)
        return result;
    EmptyClass(lpClass, lpcchClass);
    // Each output is optional. Class length and security descriptor size are given as 0, in line
    // with the empty class above.
    const std::pair<LPDWORD, DWORD> fields[] = {
        {lpcSubKeys, info.subKeys},
        {lpcbMaxSubKeyLen, info.maxSubKeyLen},
        {lpcbMaxClassLen, 0},
        {lpcValues, info.values},
        {lpcbMaxValueNameLen, info.maxValueNameLen},
        {lpcbMaxValueLen, info.maxValueLen},
        {lpcbSecurityDescriptor, 0},
    };
    for (const auto& [out, value] : fields)
        if (out)
            *out = value;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = info.written;
    return ERROR_SUCCESS;
}
