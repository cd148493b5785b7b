#pragma once

// The registry: hives of keys and typed values shared by every process of the
// machine. HKEY_LOCAL_MACHINE is the machine hive, HKEY_CURRENT_USER the
// calling user's hive and HKEY_CLASSES_ROOT a view of
// HKEY_LOCAL_MACHINE\SOFTWARE\Classes. Names are case-insensitive (ASCII
// folding) and case-preserving; values keep their type and exact bytes. All
// calls return a Win32 error number and leave the thread's last error alone.
// platform/registry/README.md says where this differs from the real platform.

#include <platform/access_rights.h>
#include <platform/errors.h>
#include <platform/types.h>

using REGSAM = ACCESS_MASK;
using LSTATUS = LONG;

#define VX_PREDEFINED_KEY(value) (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(value))))
#define HKEY_CLASSES_ROOT VX_PREDEFINED_KEY(0x80000000)
#define HKEY_CURRENT_USER VX_PREDEFINED_KEY(0x80000001)
#define HKEY_LOCAL_MACHINE VX_PREDEFINED_KEY(0x80000002)

// Key access rights.
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_CREATE_LINK 0x0020
#define KEY_WOW64_64KEY 0x0100
#define KEY_WOW64_32KEY 0x0200
#define KEY_READ                                                                                             \
    ((STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE)
#define KEY_WRITE ((STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE)
#define KEY_EXECUTE (KEY_READ & ~SYNCHRONIZE)
#define KEY_ALL_ACCESS                                                                                       \
    ((STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_ENUMERATE_SUB_KEYS |  \
      KEY_NOTIFY | KEY_CREATE_LINK) &                                                                        \
     ~SYNCHRONIZE)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_DWORD_LITTLE_ENDIAN 4
#define REG_DWORD_BIG_ENDIAN 5
#define REG_LINK 6
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// RegCreateKeyExA options and dispositions. Volatile keys are kept like
// non-volatile ones.
#define REG_OPTION_RESERVED 0x00000000L
#define REG_OPTION_NON_VOLATILE 0x00000000L
#define REG_OPTION_VOLATILE 0x00000001L
#define REG_CREATED_NEW_KEY 0x00000001L
#define REG_OPENED_EXISTING_KEY 0x00000002L

VXAPI LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                              REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes,
                              PHKEY phkResult, LPDWORD lpdwDisposition);
VXAPI LSTATUS RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
VXAPI LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
VXAPI LSTATUS RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
VXAPI LSTATUS RegCloseKey(HKEY hKey);
VXAPI LSTATUS RegFlushKey(HKEY hKey);

VXAPI LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                               LPBYTE lpData, LPDWORD lpcbData);
VXAPI LSTATUS RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                             DWORD cbData);
VXAPI LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);

// Fails with ERROR_ACCESS_DENIED on a key that has subkeys.
VXAPI LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes the subkey with everything below it; with no subkey, empties hKey
// of its values and subkeys and keeps the key itself.
VXAPI LSTATUS RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// The shell's recursive delete: the subkey and everything below it.
VXAPI LSTATUS SHDeleteKeyA(HKEY hKey, LPCSTR pszSubKey);

VXAPI LSTATUS RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                            LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
VXAPI LSTATUS RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
VXAPI LSTATUS RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                            LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
VXAPI LSTATUS RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                               LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                               LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                               LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);

// Our own call, not the platform's: a count that changes whenever the hive
// holding hKey may have changed (a write of this process, a commit of
// another), so that a caller keeping what it read knows when to read again.
// Two equal counts mean no change in between. One read of the hive, cheaper
// than opening a key.
VXAPI LSTATUS VxRegChangeCount(HKEY hKey, ULONGLONG* pCount);
