/*
 * Points the browser's LAN settings at the system's proxy and gives them back. Load opens the
 * records and reads the version, which then selects the path in the other methods: registry values
 * with a notice for 4, per-connection options for 5 and later. Apply and Restore both go through
 * SetProxySettings, which changes the program record in memory, and they go on to the write only
 * once it has succeeded.
 */
#include "panel/reconfig/LanProxyItem.h"

#include "panel/reconfig/IEProxyApp.h"

namespace {

constexpr const char* kInternetSettings = "Internet Settings";
constexpr const char* kLanSettings = "LAN Settings";

} // namespace

HRESULT CLanProxyItem::Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD) {
    if (!pszName || !*pszName)
        return E_FAIL;
    m_pApp = pApp;
    m_strName = CString(pszName) == kInternetSettings ? CString(kLanSettings) : CString(pszName);
    // The record is opened at the fixed key whatever pszName holds; m_strName serves for display
    // and the backups.
    m_pProgram = std::make_unique<CProxyProgramRecord>(hProgramKey, kInternetSettings);
    OpenBackupRecords();
    // The version must be known before ReadConnectionOptions, which reads nothing below 5. A
    // failed read does not fail the load.
    m_nMajorVersion = App().GetMajorVersion();
    ReadConnectionOptions(nullptr);
    m_strOurProxy = BuildProxyString();
    m_bInitialized = TRUE;
    return S_OK;
}

HRESULT CLanProxyItem::ReadConnectionOptions(LPCSTR) {
    if (!App().GetQueryOption())
        return 1;
    if (m_nMajorVersion < 5)
        return S_OK;
    if (const HRESULT hr = QueryOptions(nullptr); hr != S_OK)
        return hr;
    CProxyProgramRecord& program = *m_pProgram;
    program.SetString(m_strConnectionProxy, &program.m_strProxyServer, &program.m_bProxyServerChanged);
    // The record follows the live options: flags 3 (direct and proxy) give ProxyEnable 1, flags 1
    // (direct alone) give 0.
    program.SetDword((m_dwFlags & PROXY_TYPE_PROXY) ? 1 : 0, &program.m_dwProxyEnable,
                     &program.m_bProxyEnableChanged);
    return S_OK;
}

HRESULT CLanProxyItem::SetProxySettings(LPCSTR pszConnection, DWORD dwFlags, LPCSTR pszProxy) {
    CProxyProgramRecord& program = *m_pProgram;
    if (m_nMajorVersion < 4)
        return S_OK;
    if (m_nMajorVersion == 4) {
        // Version 4 keeps its proxy in these values alone, and its flags are
        // the ProxyEnable value.
        program.SetString(pszProxy, &program.m_strProxyServer, &program.m_bProxyServerChanged);
        program.SetDword(dwFlags ? 1 : 0, &program.m_dwProxyEnable, &program.m_bProxyEnableChanged);
        const auto pfnSet = App().GetSetOption();
        if (!pfnSet)
            return 1;
        return pfnSet(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0) ? S_OK : E_FAIL;
    }
    // Tested before the values are set, so that a missing call leaves the record untouched.
    if (!App().GetSetOption())
        return 1;
    program.SetString(pszProxy, &program.m_strProxyServer, &program.m_bProxyServerChanged);
    program.SetDword((dwFlags & PROXY_TYPE_PROXY) ? 1 : 0, &program.m_dwProxyEnable,
                     &program.m_bProxyEnableChanged);
    return SetOptions(pszConnection, dwFlags, false, nullptr);
}

HRESULT CLanProxyItem::Apply() {
    DWORD dwFlags = 0;
    if (m_nMajorVersion == 4)
        dwFlags = 1;
    else if (m_nMajorVersion > 4)
        dwFlags = (m_dwFlags & ~DWORD(PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT)) | PROXY_TYPE_PROXY;
    if (SetProxySettings(nullptr, dwFlags, m_strOurProxy) != S_OK) {
        m_pProgram->Exchange(FALSE, FALSE, FALSE); // nothing was written: forget the values
        return E_INVALIDARG;
    }
    CProxyProgramRecord& program = *m_pProgram;
    program.SetDword(1, &program.m_dwBound, &program.m_bBoundChanged);
    const LONG lResult = program.Write();
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

HRESULT CLanProxyItem::Restore() {
    if (!BoundMarksRead())
        return 1;
    const CProxyBackupRecord& org = *m_pOrg;
    // For version 4 the saved ProxyEnable serves as the flags, since SetProxySettings turns any
    // nonzero value there into 1.
    const DWORD dwFlags = m_nMajorVersion == 4 ? org.m_dwProxyEnable : org.m_dwPerConnFlag;
    if (SetProxySettings(nullptr, dwFlags, org.m_strProxyServer) != S_OK) {
        m_pProgram->Exchange(FALSE, FALSE, FALSE);
        return 1;
    }
    return WriteRestored();
}
