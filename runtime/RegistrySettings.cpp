/*
 * Moves single values between a record's members and its registry key. Open or OpenExisting runs
 * the default pass, opens the key and runs the read pass; later the setters raise changed flags,
 * and a write pass stores the values that ExchangeValue selects. Each slot handles every pass for
 * its type, testing clear and default before it touches the key, so those passes work without an
 * open handle. The number types share one slot implementation.
 */
#include "runtime/RegistrySettings.h"

#include "runtime/WideText.h"

#include <vector>

namespace {

// The flag is raised but not lowered here: going from 5 to 7 and back to 5 still leaves the value
// marked as changed.
void SetIfDifferent(DWORD dwValue, DWORD* pdwMember, BOOL* pbChanged) {
    if (*pdwMember != dwValue)
        *pbChanged = TRUE;
    *pdwMember = dwValue;
}

// The value's data, or an error; lpType receives its type.
LONG QueryData(HKEY hKey, LPCSTR pszName, DWORD& dwType, std::vector<BYTE>& data) {
    DWORD cb = 0;
    // The first query, with no buffer, obtains only the size. An empty value returns success with
    // no data, which the callers treat as absent.
    LONG lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, nullptr, &cb);
    if (lResult != ERROR_SUCCESS || cb == 0) {
        data.clear();
        return lResult;
    }
    data.resize(cb);
    lResult = RegQueryValueExA(hKey, pszName, nullptr, &dwType, data.data(), &cb);
    // The value may change between the two queries: a shorter one is cut to its new size, and a
    // longer one fails and leaves the data empty.
    data.resize(lResult == ERROR_SUCCESS ? cb : 0);
    return lResult;
}

} // namespace

CRegistrySettings::~CRegistrySettings() {
    if (m_hKey)
        RegCloseKey(m_hKey);
}

void CRegistrySettings::Exchange(BOOL, BOOL, BOOL) {}

void CRegistrySettings::Open(HKEY hRoot, LPCSTR pszSubKey) {
    Exchange(FALSE, TRUE, FALSE);
    LONG lResult = RegCreateKeyExA(hRoot, pszSubKey, 0, nullptr, 0,
                                   KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, nullptr, &m_hKey, nullptr);
    // Only a denied write falls back to reading; other errors throw. Later writes through the
    // read-only handle return an error to the slot's caller.
    if (lResult == ERROR_ACCESS_DENIED)
        lResult = RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_READ, &m_hKey);
    if (lResult != ERROR_SUCCESS) {
        // When a record's constructor throws, its own destructor does not run but the base
        // destructor does, so the handle must be null for it to skip RegCloseKey.
        m_hKey = nullptr;
        throw 0;
    }
    Exchange(FALSE, FALSE, FALSE);
}

void CRegistrySettings::OpenExisting(HKEY hRoot, LPCSTR pszSubKey) {
    Exchange(FALSE, TRUE, FALSE);
    if (RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_READ, &m_hKey) != ERROR_SUCCESS) {
        m_hKey = nullptr;
        throw 0;
    }
    Exchange(FALSE, FALSE, FALSE);
}

LONG CRegistrySettings::Write() {
    // ExchangeValue keeps the first error only while this is ERROR_SUCCESS, so an old error must
    // be cleared. A failing value does not stop the later ones.
    m_lWriteError = ERROR_SUCCESS;
    Exchange(TRUE, FALSE, FALSE);
    return m_lWriteError;
}

// The member and its changed flag are left alone. Outside the changed-only mode the next write
// pass therefore stores the member again, as the value now counts as absent.
LONG CRegistrySettings::DeleteValue(LPCSTR pszName, BOOL* pbPresent) {
    LONG lResult = RegDeleteValueA(m_hKey, pszName);
    if (lResult == ERROR_FILE_NOT_FOUND)
        lResult = ERROR_SUCCESS;
    if (lResult == ERROR_SUCCESS)
        *pbPresent = FALSE;
    return lResult;
}

void CRegistrySettings::SetString(LPCSTR pszValue, CString* pstrMember, BOOL* pbChanged) {
    // The copy is taken before the assignment, so pszValue may point into the member's own text.
    const CString strValue(pszValue);
    if (strValue != *pstrMember)
        *pbChanged = TRUE;
    *pstrMember = strValue;
}

LONG CRegistrySettings::ExchangeString(LPCSTR pszName, CString* pstrMember, BOOL* pbPresent, BOOL bWrite,
                                       BOOL bSetDefault, BOOL bClear) {
    if (bClear || bSetDefault) {
        pstrMember->Empty();
        return ERROR_SUCCESS;
    }
    if (bWrite)
        return RegSetValueExA(m_hKey, pszName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(pstrMember->GetString()),
                              static_cast<DWORD>(pstrMember->GetLength() + 1));

    DWORD dwType = 0;
    std::vector<BYTE> data;
    LONG lResult = QueryData(m_hKey, pszName, dwType, data);
    // A value of another type is reported as absent, so a default-mode write pass replaces it with
    // a REG_SZ.
    if (lResult == ERROR_SUCCESS && dwType != REG_SZ && dwType != REG_EXPAND_SZ)
        lResult = ERROR_INVALID_DATA;
    pstrMember->Empty();
    if (lResult != ERROR_SUCCESS || data.empty()) {
        *pbPresent = FALSE;
        return lResult;
    }
    *pbPresent = TRUE;
    // Text without a final NUL leaves the member empty but the value present, so a write pass
    // leaves the stored data alone until the member is changed.
    if (data.back() != '\0')
        return ERROR_INVALID_DATA;
    *pstrMember = reinterpret_cast<const char*>(data.data());
    return ERROR_SUCCESS;
}

// The member holds ANSI text; the conversion to and from UTF-16 happens in ExchangeWideString.
void CRegistrySettings::SetWideString(LPCSTR pszValue, CString* pstrMember, BOOL* pbChanged) {
    SetString(pszValue, pstrMember, pbChanged);
}

LONG CRegistrySettings::ExchangeWideString(LPCSTR pszName, CString* pstrMember, BOOL* pbPresent, BOOL bWrite,
                                           BOOL bSetDefault, BOOL bClear) {
    if (bClear || bSetDefault) {
        pstrMember->Empty();
        return ERROR_SUCCESS;
    }
    if (bWrite) {
        std::u16string wide = AnsiToWide(*pstrMember);
        // "ab" is stored as three units, 6 bytes, with its NUL. An empty text is stored as zero
        // bytes, which the next read reports as absent.
        if (!wide.empty())
            wide.push_back(u'\0');
        return RegSetValueExA(m_hKey, pszName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(wide.data()),
                              static_cast<DWORD>(wide.size() * sizeof(WCHAR)));
    }

    DWORD dwType = 0;
    std::vector<BYTE> data;
    const LONG lResult = QueryData(m_hKey, pszName, dwType, data);
    pstrMember->Empty();
    if (lResult != ERROR_SUCCESS || data.empty()) {
        *pbPresent = FALSE;
        return lResult;
    }
    *pbPresent = TRUE;
    // The division drops an odd last byte: 7 bytes give 3 units. The stored type is not checked
    // here, unlike in ExchangeString.
    std::u16string wide(data.size() / sizeof(WCHAR), u'\0');
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(wide.size() * sizeof(WCHAR)),
              reinterpret_cast<BYTE*>(wide.data()));
    *pstrMember = WideToAnsi(wide.data(), wide.size());
    return ERROR_SUCCESS;
}

void CRegistrySettings::SetDword(DWORD dwValue, DWORD* pdwMember, BOOL* pbChanged) {
    SetIfDifferent(dwValue, pdwMember, pbChanged);
}

// The clear pass leaves numbers as they are; only the text slots empty their members.
LONG CRegistrySettings::ExchangeDword(LPCSTR pszName, DWORD* pdwMember, BOOL* pbPresent, BOOL bWrite,
                                      BOOL bSetDefault, BOOL bClear) {
    return bClear ? ERROR_SUCCESS
                  : ExchangeNumber(pszName, REG_DWORD, pdwMember, pbPresent, bWrite, bSetDefault);
}

void CRegistrySettings::SetBinary(DWORD dwValue, DWORD* pdwMember, BOOL* pbChanged) {
    SetIfDifferent(dwValue, pdwMember, pbChanged);
}

LONG CRegistrySettings::ExchangeBinary(LPCSTR pszName, DWORD* pdwMember, BOOL* pbPresent, BOOL bWrite,
                                       BOOL bSetDefault, BOOL bClear) {
    return bClear ? ERROR_SUCCESS
                  : ExchangeNumber(pszName, REG_BINARY, pdwMember, pbPresent, bWrite, bSetDefault);
}

// The cast relies on BOOL and DWORD having the same size. Values are compared as numbers, so
// changing 1 to 2 counts as a change although both mean true.
void CRegistrySettings::SetBool(BOOL bValue, BOOL* pbMember, BOOL* pbChanged) {
    SetIfDifferent(static_cast<DWORD>(bValue), reinterpret_cast<DWORD*>(pbMember), pbChanged);
}

LONG CRegistrySettings::ExchangeBool(LPCSTR pszName, BOOL* pbMember, BOOL* pbPresent, BOOL bWrite,
                                     BOOL bSetDefault, BOOL bClear) {
    return ExchangeDword(pszName, reinterpret_cast<DWORD*>(pbMember), pbPresent, bWrite, bSetDefault, bClear);
}

LONG CRegistrySettings::ExchangeNumber(LPCSTR pszName, DWORD dwType, DWORD* pdwMember, BOOL* pbPresent,
                                       BOOL bWrite, BOOL bSetDefault) {
    if (bSetDefault) {
        *pdwMember = 0;
        return ERROR_SUCCESS;
    }
    if (bWrite)
        return RegSetValueExA(m_hKey, pszName, 0, dwType, reinterpret_cast<const BYTE*>(pdwMember),
                              sizeof(DWORD));

    // Starting from 0 matters for short REG_BINARY data: a single byte 05 fills the low byte and
    // reads as 5. More than 4 bytes fail the query, giving 0 and not present.
    DWORD dwValue = 0, dwStoredType = 0, cb = sizeof(dwValue);
    LONG lResult =
        RegQueryValueExA(m_hKey, pszName, nullptr, &dwStoredType, reinterpret_cast<BYTE*>(&dwValue), &cb);
    // A REG_DWORD must hold exactly 4 bytes; a shorter one is damaged.
    if (lResult == ERROR_SUCCESS && (dwStoredType != dwType || (dwType == REG_DWORD && cb != sizeof(DWORD))))
        lResult = ERROR_INVALID_DATA;
    *pdwMember = lResult == ERROR_SUCCESS ? dwValue : 0;
    *pbPresent = lResult == ERROR_SUCCESS;
    return lResult;
}
