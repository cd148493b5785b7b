/*
 * Walks the subkeys of a profile in list order and turns the UID of the first matching section
 * into a section name. Each candidate is opened for query access alone, tested by the helpers and
 * closed before its result is acted on.
 */
#include "panel/reconfig/InternetMailSection.h"

#include "panel/reconfig/SubKeyList.h"

#include <vector>

namespace {

constexpr const char* kServiceDll = "MINET.DLL";

bool IsText(DWORD dwType) {
    return dwType == REG_SZ || dwType == REG_EXPAND_SZ;
}

// The value's type and bytes; false when it cannot be read.
bool ReadValue(HKEY hKey, LPCSTR pszName, DWORD& dwType, std::vector<BYTE>& data) {
    DWORD cbData = 0;
    // The first call gives only the size; the second reports the bytes it really stored, and the
    // buffer is cut to that count.
    if (RegQueryValueExA(hKey, pszName, nullptr, &dwType, nullptr, &cbData) != ERROR_SUCCESS)
        return false;
    data.resize(cbData);
    if (RegQueryValueExA(hKey, pszName, nullptr, &dwType, data.data(), &cbData) != ERROR_SUCCESS)
        return false;
    data.resize(cbData);
    return true;
}

bool IsServiceProvider(HKEY hSection) {
    DWORD dwType = 0;
    std::vector<BYTE> data;
    if (!ReadValue(hSection, "001e300a", dwType, data) || !IsText(dwType))
        return false;
    // Registry text may be stored without its ending zero; the added one stops the CString inside
    // the buffer, and after a stored zero it changes nothing.
    data.push_back(0);
    return CString(reinterpret_cast<const char*>(data.data())) == kServiceDll;
}

} // namespace

CString FindInternetMailSection(HKEY hRoot, LPCSTR pszProfileKey) {
    CSubKeyList sections;
    sections.Open(hRoot, pszProfileKey);
    for (int i = 0; i < sections.GetCount(); ++i) {
        HKEY hSection = nullptr;
        if (RegOpenKeyExA(sections.GetKey(), sections.GetAt(i), 0, KEY_QUERY_VALUE, &hSection) !=
            ERROR_SUCCESS)
            continue;
        DWORD dwType = 0, cbUid = 0;
        const bool bProvider = IsServiceProvider(hSection);
        const bool bHasUid =
            bProvider &&
            RegQueryValueExA(hSection, "01023d0c", nullptr, &dwType, nullptr, &cbUid) == ERROR_SUCCESS &&
            (IsText(dwType) || dwType == REG_BINARY);
        std::vector<BYTE> uid;
        const bool bRead = bHasUid && ReadValue(hSection, "01023d0c", dwType, uid);
        RegCloseKey(hSection);
        if (!bHasUid)
            continue;
        // A UID of the right type whose bytes cannot be read ends the search; later sections are
        // not tried.
        if (!bRead)
            return CString();
        CString strName;
        // Bytes 0A FF become "0aff", and a 16-byte UID gives 32 digits; the precision keeps the
        // leading zero.
        for (const BYTE b : uid)
            strName.AppendFormat("%.2hx", static_cast<unsigned short>(b));
        return strName;
    }
    return CString();
}
