/*
 * Keeps a browser connection's proxy values in step across three records and the internet library.
 * OpenBackupRecords must run before the save, bound and restore methods, which use the records
 * without a null check. QueryOptions fills the flags and proxy text in memory, SaveInto puts the
 * program's values and those flags into a backup, and WriteRestored brings the _org values back
 * into the program record.
 */
#include "panel/reconfig/ProxyItem.h"

#include "panel/reconfig/IEProxyApp.h"
#include "panel/reconfig/ProxyString.h"
#include "panel/reconfig/RecordValue.h"

#include <platform/kernel.h>

CIEProxyApp& CProxyItem::App() const {
    // The cast is unchecked, so a proxy item must belong to a CIEProxyApp.
    return *static_cast<CIEProxyApp*>(m_pApp);
}

void CProxyItem::OpenBackupRecords() {
    const CString strBackup = m_pApp->GetOwnKey() + "\\" + m_strName;
    // An item named "Home" gets the keys "Home" and "Home_org" under the program's own key.
    m_pBackup = std::make_unique<CProxyBackupRecord>(strBackup);
    m_pOrg = std::make_unique<CProxyBackupRecord>(strBackup + "_org");
}

CString CProxyItem::BuildProxyString() const {
    const SEndpoint& http = m_pApp->GetHTTPEndpoint();
    // The leading :: picks the free function; without it the name would find this member.
    return ::BuildProxyString(m_pProgram->m_dwProxyEnable, m_pProgram->m_strProxyServer, http.strHost,
                              http.dwPort);
}

void CProxyItem::ParseHttpProxy(CString& strHost, DWORD& dwPort) const {
    ::ParseHttpProxy(m_pProgram->m_dwProxyEnable, m_pProgram->m_strProxyServer, strHost, dwPort);
}

HRESULT CProxyItem::GetStatus() {
    CString strHost;
    DWORD dwPort = 0;
    ParseHttpProxy(strHost, dwPort);
    const SEndpoint& http = m_pApp->GetHTTPEndpoint();
    return strHost == http.strHost && dwPort == http.dwPort ? S_OK : 1;
}

BOOL CProxyItem::IsBound() {
    // Uses the marks as last read, from the program and backup records; BoundMarksRead reads again
    // and checks _org instead.
    return m_pProgram->m_dwBound && m_pBackup->m_dwBound;
}

BOOL CProxyItem::IsOurSettingActive() {
    return m_pProgram->m_strProxyServer == m_pBackup->m_strOurProxySetting &&
           m_pProgram->m_dwProxyEnable == 1;
}

HRESULT CProxyItem::SaveOriginal() {
    // The state decides which record may be written: while the proxy is not in use its values are
    // the original, otherwise they are ours. For a given state one of the two saves writes and the
    // other returns 1.
    return m_nState == IS_NOT_USING ? SaveInto(*m_pOrg, 0) : 1;
}

HRESULT CProxyItem::SaveOurSetting() {
    return m_nState == IS_NOT_USING ? 1 : SaveInto(*m_pBackup, 1);
}

HRESULT CProxyItem::SaveInto(CProxyBackupRecord& target, DWORD dwHasPrevSetting) {
    const SEndpoint& http = m_pApp->GetHTTPEndpoint();
    target.CopyProxyFrom(*m_pProgram);
    // Must follow the plain copy, since an override replaces the proxy text just copied.
    CopyProxyServer(target);
    CopyValue(target, "ProxyServerBackup", http.strHost, TRUE, target.m_strProxyServerBackup,
              target.m_bProxyServerBackupPresent, target.m_bProxyServerBackupChanged);
    CopyValue(target, "ProxyPort", http.dwPort, TRUE, target.m_dwProxyPort, target.m_bProxyPortPresent,
              target.m_bProxyPortChanged);
    CopyValue(target, "OurProxySetting", m_strOurProxy, TRUE, target.m_strOurProxySetting,
              target.m_bOurProxySettingPresent, target.m_bOurProxySettingChanged);
    CopyValue(target, "PerConnFlag", m_dwFlags, TRUE, target.m_dwPerConnFlag, target.m_bPerConnFlagPresent,
              target.m_bPerConnFlagChanged);
    const LONG lResult = target.WriteSaved(dwHasPrevSetting);
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

HRESULT CProxyItem::QueryOptions(LPCSTR pszConnection) {
    const auto pfnQuery = App().GetQueryOption();
    if (!pfnQuery)
        return 1;
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>(pszConnection), 2, 0, options};
    DWORD dwLength = sizeof list;
    // A failure returns before the members are touched, so they keep what an earlier call read.
    if (!pfnQuery(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, &dwLength))
        return E_FAIL;
    m_dwFlags = options[0].Value.dwValue;
    LPSTR pszProxy = options[1].Value.pszValue;
    // Presence is kept apart from the text, so that no proxy string differs from an empty one.
    m_bConnectionProxyPresent = pszProxy != nullptr;
    m_strConnectionProxy = pszProxy;
    // The library allocates the returned string and the caller must free it, here after the text
    // has been copied.
    if (pszProxy)
        GlobalFree(reinterpret_cast<HGLOBAL>(pszProxy));
    return S_OK;
}

HRESULT CProxyItem::SetOptions(LPCSTR pszConnection, DWORD dwFlags, bool bWithProxy, LPCSTR pszProxy) {
    const auto pfnSet = App().GetSetOption();
    if (!pfnSet)
        return 1;
    INTERNET_PER_CONN_OPTIONA options[2] = {};
    options[0].dwOption = INTERNET_PER_CONN_FLAGS;
    options[0].Value.dwValue = dwFlags;
    options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
    options[1].Value.pszValue = const_cast<LPSTR>(pszProxy);
    INTERNET_PER_CONN_OPTION_LISTA list = {sizeof list, const_cast<LPSTR>(pszConnection),
                                           bWithProxy ? 2u : 1u, 0, options};
    return pfnSet(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list) ? S_OK : 1;
}

bool CProxyItem::BoundMarksRead() {
    m_pProgram->Exchange(FALSE, FALSE, FALSE);
    m_pOrg->Exchange(FALSE, FALSE, FALSE);
    return m_pProgram->m_dwBound && m_pOrg->m_dwBound;
}

HRESULT CProxyItem::WriteRestored() {
    CProxyProgramRecord& program = *m_pProgram;
    const CProxyBackupRecord& org = *m_pOrg;
    program.CopyProxyFrom(org);
    // Marks the change before Write, so the cleared mark goes out together with the restored proxy
    // values.
    program.SetDword(0, &program.m_dwBound, &program.m_bBoundChanged);
    const LONG lResult = program.Write();
    m_pOrg->WriteUnbound();
    m_pBackup->WriteUnbound();
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}
