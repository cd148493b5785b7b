/*
 * Builds a readable description of the running Windows version on first request and keeps it for
 * later calls. Build asks the system for its version, chooses a product name by platform and adds
 * edition, service pack and build number. Where the version data is not enough, the name or
 * edition is read from the registry.
 */
#include "runtime/OSVersionText.h"

#include <platform/registry.h>

#include <cstring>

namespace {

// A REG_SZ value of HKEY_LOCAL_MACHINE read into a MAX_PATH buffer; empty
// when it cannot be read.
CString MachineText(LPCSTR pszSubKey, LPCSTR pszValue) {
    char szText[MAX_PATH + 1] = {};
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, pszSubKey, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return CString();
    // One byte less than the buffer, so the zeroed last byte ends the text even if the value was
    // stored without a terminator.
    DWORD cb = MAX_PATH;
    // A failed query may leave undefined data in the buffer, so it is cut to empty.
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(szText), &cb) !=
        ERROR_SUCCESS)
        szText[0] = '\0';
    RegCloseKey(hKey);
    return CString(szText);
}

} // namespace

COSVersionText::COSVersionText() : m_bOsVersionInfoEx(FALSE), m_bKnown(TRUE) {
    std::memset(&m_osvi, 0, sizeof(m_osvi));
    m_osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
}

void COSVersionText::GetText(CString& strText) {
    // Empty text means not built yet, so a failed query is tried again on the next call.
    if (m_strText.IsEmpty())
        Build();
    strText = m_strText;
}

void COSVersionText::Build() {
    // Set again because an earlier failed attempt may have left the smaller size here.
    m_osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    m_bOsVersionInfoEx = GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&m_osvi));
    if (!m_bOsVersionInfoEx) {
        // Systems that do not know the extended structure reject its size. The shorter one has the
        // same leading fields, but wProductType stays unfilled, which m_bOsVersionInfoEx tells
        // NTEdition.
        m_osvi.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&m_osvi))) {
            m_bKnown = FALSE;
            return;
        }
    }
    m_bKnown = TRUE;

    // Windows 9x keeps the version in the high word: 0x040A08AE is 4.10, build 2222.
    const DWORD dwBuild = m_osvi.dwBuildNumber & 0xFFFF;
    switch (m_osvi.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        m_strText = "Microsoft Win32s ";
        break;
    case VER_PLATFORM_WIN32_WINDOWS: {
        CString strServicePack = m_osvi.szCSDVersion;
        // Only a copy is trimmed: a blank service pack is dropped, any other keeps its spaces.
        if (CString(strServicePack).Trim(" ").IsEmpty())
            strServicePack.Empty();
        m_strText = Windows9xName();
        m_strText.AppendFormat(" version %d.%d \r\n%s%s(Build %d)", static_cast<int>(m_osvi.dwMajorVersion),
                               static_cast<int>(m_osvi.dwMinorVersion), strServicePack.GetString(),
                               strServicePack.IsEmpty() ? "" : " ", static_cast<int>(dwBuild));
        break;
    }
    case VER_PLATFORM_WIN32_NT:
        // From version 6 on there is no product name, and the text begins with the edition or the
        // version.
        if (m_osvi.dwMajorVersion <= 4)
            m_strText = "Microsoft Windows NT ";
        else if (m_osvi.dwMajorVersion == 5)
            m_strText = m_osvi.dwMinorVersion != 0 ? "Microsoft Windows XP " : "Microsoft Windows 2000 ";
        else
            m_strText.Empty();
        m_strText += NTEdition();
        m_strText.AppendFormat("version %d.%d \r\n%s (Build %d)", static_cast<int>(m_osvi.dwMajorVersion),
                               static_cast<int>(m_osvi.dwMinorVersion), m_osvi.szCSDVersion,
                               static_cast<int>(dwBuild));
        break;
    // An unknown platform leaves the text empty although m_bKnown is TRUE.
    default:
        break;
    }
}

CString COSVersionText::Windows9xName() const {
    const CString strName = MachineText("SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "Version");
    if (!strName.IsEmpty())
        return strName;
    // Used only when the registry gives no name: 4.0 is taken as 95, 4.10 as 98.
    const bool bAbove40 =
        m_osvi.dwMajorVersion > 4 || (m_osvi.dwMajorVersion == 4 && m_osvi.dwMinorVersion != 0);
    return bAbove40 ? "Microsoft Windows 98" : "Microsoft Windows 95";
}

CString COSVersionText::NTEdition() const {
    if (m_bOsVersionInfoEx) {
        if (m_osvi.wProductType == VER_NT_WORKSTATION)
            return "Professional ";
        if (m_osvi.wProductType == VER_NT_SERVER)
            return "Server ";
        return CString();
    }
    // Without the extended data the registry decides; an unreadable or different value gives no
    // edition.
    const CString strProductType =
        MachineText("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", "ProductType");
    if (strProductType.CompareNoCase("WINNT") == 0)
        return "Workstation ";
    if (strProductType.CompareNoCase("SERVERNT") == 0)
        return "Server ";
    return CString();
}
