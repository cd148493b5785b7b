/*
 * Points one dial-up entry at the local proxy through the connection's own options and mirrors the
 * values in a registry record. Load reads the options, copies them to that record, opens the
 * backups and prepares the proxy text that Apply sets later. Apply and Restore change the live
 * options first and go on to the records only when that worked.
 */
#include "panel/reconfig/DialUpProxyItem.h"

#include "panel/reconfig/IEProxyApp.h"

HRESULT CDialUpProxyItem::Load(CConfigurableApp* pApp, HKEY, LPCSTR pszName, DWORD) {
    if (!pszName || !*pszName)
        return E_FAIL;
    m_pApp = pApp;
    m_strName = pszName;
    m_pProgram = std::make_unique<CProxyProgramRecord>(HKEY_CURRENT_USER, App().GetDialUpRecordKey(pszName));
    ReadConnectionOptions(pszName);
    CProxyProgramRecord& program = *m_pProgram;
    program.SetString(m_strConnectionProxy, &program.m_strProxyServer, &program.m_bProxyServerChanged);
    // Reduces the flags to a plain 0 or 1: flags 3 (direct and proxy) store 1, flags 1 (direct
    // only) store 0.
    program.SetDword((m_dwFlags & PROXY_TYPE_PROXY) ? 1 : 0, &program.m_dwProxyEnable,
                     &program.m_bProxyEnableChanged);
    OpenBackupRecords();
    m_strOurProxy = BuildProxyString();
    m_bInitialized = TRUE;
    return S_OK;
}

HRESULT CDialUpProxyItem::ReadConnectionOptions(LPCSTR pszConnection) {
    return QueryOptions(pszConnection);
}

HRESULT CDialUpProxyItem::SetDialUpProxy(LPCSTR pszConnection, DWORD dwFlags, LPCSTR pszProxy) {
    return SetOptions(pszConnection, dwFlags, true, pszProxy);
}

HRESULT CDialUpProxyItem::Apply() {
    // Drops automatic detection and the script address, which could otherwise take the place of
    // the fixed proxy, and keeps the other flags: 13 becomes 3.
    const DWORD dwFlags =
        (m_dwFlags & ~DWORD(PROXY_TYPE_AUTO_PROXY_URL | PROXY_TYPE_AUTO_DETECT)) | PROXY_TYPE_PROXY;
    // Nothing has been recorded yet, and E_INVALIDARG makes the caller keep the item's state.
    if (SetDialUpProxy(m_strName, dwFlags, m_strOurProxy) != S_OK)
        return E_INVALIDARG;
    CProxyProgramRecord& program = *m_pProgram;
    program.SetString(m_strOurProxy, &program.m_strProxyServer, &program.m_bProxyServerChanged);
    program.SetDword(1, &program.m_dwProxyEnable, &program.m_bProxyEnableChanged);
    program.SetDword(1, &program.m_dwBound, &program.m_bBoundChanged);
    const LONG lResult = program.Write();
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

HRESULT CDialUpProxyItem::Restore() {
    if (!BoundMarksRead())
        return 1;
    const CProxyBackupRecord& org = *m_pOrg;
    // A null text stands for an entry that had no proxy text, as distinct from one whose text was
    // empty.
    if (SetDialUpProxy(m_strName, org.m_dwPerConnFlag,
                       org.m_bProxyServerPresent ? org.m_strProxyServer.GetString() : nullptr) != S_OK)
        return 1;
    return WriteRestored();
}

void CDialUpProxyItem::CopyProxyServer(CProxyBackupRecord& target) const {
    target.CopyProxyServer(m_strConnectionProxy, m_bConnectionProxyPresent);
}
