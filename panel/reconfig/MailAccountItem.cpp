/*
 * Moves one mail account onto local proxy ports and back. Load opens the program, backup and _org
 * records; SaveOriginal fills _org before Apply takes ports and rewrites the account, and
 * SaveOurSetting then copies the result into the backup. Restore needs the Bound marks that
 * SaveOriginal and Apply set; it releases the ports and puts the real values back. Apply, Restore
 * and GetStatus skip a side whose server is empty. A result of 1 means a refusal or a state that
 * does not fit, not a system error.
 */
#include "panel/reconfig/MailAccountItem.h"

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/MailAccountRecord.h"
#include "panel/reconfig/PortManager.h"
#include "panel/reconfig/PortMappingData.h"
#include "runtime/WinErrorException.h"

#include <cstdlib>

namespace {

// The ports a failed Apply took, given back so that it leaves no mapping.
struct STakenPorts {
    // Zero means that no port was taken on that side, so GiveBack can be called at any stage.
    DWORD dwSMTP = 0;
    DWORD dwPOP3 = 0;
    // A copy, since Apply may have replaced the account's server by the time the write fails, and
    // the release needs the one the port was taken for.
    CString strPOP3Server;
    CString strUser; // as GetAccountPOP3Port left it

    void GiveBack(CPortManager& ports) {
        if (dwSMTP)
            ports.ReleaseLocalPort(dwSMTP);
        if (dwPOP3)
            ports.ReleaseAccountPOP3Port(dwPOP3, strPOP3Server, strUser);
    }
};

} // namespace

std::unique_ptr<CMailAccountValues> CMailAccountItem::OpenProgramRecord(HKEY hProgramKey, LPCSTR pszAccount) {
    return std::make_unique<CMailAccountRecord>(hProgramKey, pszAccount);
}

CPortManager& CMailAccountItem::Ports() const {
    CPortManager* pPorts = m_pApp ? m_pApp->GetPortManager() : nullptr;
    if (!pPorts)
        throw new CWinErrorException(E_UNEXPECTED, "a mail program without a port manager");
    return *pPorts;
}

HRESULT CMailAccountItem::Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD) {
    if (!pszName || !*pszName)
        return E_FAIL;
    m_pApp = pApp;
    m_strName = pszName;
    m_pProgram = OpenProgramRecord(hProgramKey, pszName);
    // Checked before the backup records are made, as opening them would create keys for an account
    // with no server. This path does not set m_bInitialized.
    if (!IsValid())
        return 1;
    const CString strBackup = pApp->GetOwnKey() + "\\" + m_strName;
    m_pBackup = std::make_unique<CMailBackupRecord>(strBackup);
    m_pOrg = std::make_unique<CMailBackupRecord>(strBackup + "_org");
    m_bInitialized = TRUE;
    return S_OK;
}

BOOL CMailAccountItem::IsValid() {
    return !m_pProgram->m_strSMTPServer.IsEmpty() || !m_pProgram->m_strPOP3Server.IsEmpty();
}

CString CMailAccountItem::GetName() {
    return m_pProgram && !m_pProgram->m_strAccountName.IsEmpty() ? m_pProgram->m_strAccountName : m_strName;
}

// Judges the members as they stand, without a new read. S_OK means that each used side matches, 1
// that a server or port does not, and E_INVALIDARG that the account points at the local host with
// an unmapped port, say 5000 when IsLocalPortInUse(5000) is false.
HRESULT CMailAccountItem::GetStatus() {
    const CMailAccountValues& account = *m_pProgram;
    const CString& strSMTPHost = m_pApp->GetSMTPEndpoint().strHost;
    const CString& strPOP3Host = m_pApp->GetPOP3Endpoint().strHost;
    const bool bSMTP = !account.m_strSMTPServer.IsEmpty();
    const bool bPOP3 = !account.m_strPOP3Server.IsEmpty();
    const CPortManager& ports = Ports();

    // At the local host, but not through a mapping of this system.
    const bool bLocal = (!bSMTP || account.m_strSMTPServer == strSMTPHost) &&
                        (!bPOP3 || account.m_strPOP3Server == strPOP3Host);
    if (bLocal && ((bSMTP && !ports.IsLocalPortInUse(account.m_dwSMTPPort)) ||
                   (bPOP3 && !ports.IsLocalPortInUse(account.m_dwPOP3Port))))
        return E_INVALIDARG;
    if (bSMTP && account.m_strSMTPServer != strSMTPHost)
        return 1;
    // The backup's server is accepted too, because Apply leaves the server in place for
    // SC_FRIEND1.
    if (bPOP3 && account.m_strPOP3Server != m_pBackup->m_strPOP3Server &&
        account.m_strPOP3Server != strPOP3Host)
        return 1;
    const bool bSMTPOurs = !bSMTP || account.m_dwSMTPPort == m_pBackup->m_dwSMTPPort;
    const bool bPOP3Ours = !bPOP3 || account.m_dwPOP3Port == m_pBackup->m_dwPOP3Port ||
                           ports.IsLocalPortInUse(account.m_dwPOP3Port);
    return bSMTPOurs && bPOP3Ours ? S_OK : 1;
}

HRESULT CMailAccountItem::Apply() {
    CMailAccountValues& account = *m_pProgram;
    CPortManager& ports = Ports();
    const bool bSMTP = !account.m_strSMTPServer.IsEmpty();
    const bool bPOP3 = !account.m_strPOP3Server.IsEmpty();
    // Both servers are checked before a port is taken, so this exit has nothing to give back.
    if ((bSMTP && !IsMappableServer(account.m_strSMTPServer)) ||
        (bPOP3 && !IsMappableServer(account.m_strPOP3Server)))
        return E_INVALIDARG;

    STakenPorts taken;
    taken.strPOP3Server = account.m_strPOP3Server;
    taken.strUser = account.m_strPOP3User;
    // Classified while the record still holds the real server; the class decides below which value
    // is rewritten.
    const int nPOP3Class = bPOP3 ? ports.ClassifyServer(account.m_strPOP3Server) : CPortManager::SC_ORDINARY;
    if (bSMTP) {
        // An account port of 0 is mapped as 25 here, and as 110 for POP3 below.
        taken.dwSMTP = ports.GetSMTPLocalPort(
            account.m_strSMTPServer, account.m_dwSMTPPort ? account.m_dwSMTPPort : kStandardSMTPPort, FALSE);
        if (!taken.dwSMTP)
            return E_HANDLE;
    }
    if (bPOP3) {
        try {
            taken.dwPOP3 = ports.GetAccountPOP3Port(
                account.m_strPOP3Server, account.m_dwPOP3Port ? account.m_dwPOP3Port : kStandardPOP3Port,
                taken.strUser, FALSE);
        } catch (...) {
            // The SMTP port may already be taken, so it is released before the error goes back as
            // an HRESULT.
            taken.GiveBack(ports);
            return HResultFromCurrentException();
        }
        if (!taken.dwPOP3) {
            taken.GiveBack(ports);
            return E_HANDLE; // no port free, or a server of the second friendly kind
        }
    }

    if (bSMTP) {
        account.SetDword(taken.dwSMTP, &account.m_dwSMTPPort, &account.m_bSMTPPortChanged);
        account.SetString(m_pApp->GetSMTPEndpoint().strHost, &account.m_strSMTPServer,
                          &account.m_bSMTPServerChanged);
    }
    if (bPOP3) {
        account.SetDword(taken.dwPOP3, &account.m_dwPOP3Port, &account.m_bPOP3PortChanged);
        // This class gets the user name as GetAccountPOP3Port left it; the others are sent to the
        // local POP3 host.
        if (nPOP3Class == CPortManager::SC_FRIEND1)
            account.SetString(taken.strUser, &account.m_strPOP3User, &account.m_bPOP3UserChanged);
        else
            account.SetString(m_pApp->GetPOP3Endpoint().strHost, &account.m_strPOP3Server,
                              &account.m_bPOP3ServerChanged);
    }
    account.SetDword(1, &account.m_dwBound, &account.m_bBoundChanged);
    // On failure the ports go back and the record is read again, so that the members do not keep
    // the local values.
    if (const LONG lResult = account.Write(); lResult != ERROR_SUCCESS) {
        taken.GiveBack(ports);
        account.Exchange(FALSE, FALSE, FALSE);
        return HRESULT_FROM_WIN32(lResult);
    }
    return S_OK;
}

HRESULT CMailAccountItem::Restore() {
    CMailAccountValues& account = *m_pProgram;
    CPortManager& ports = Ports();
    CString strUser = account.m_strPOP3User;
    // Both records are read afresh, so that the marks, ports and servers used below are the stored
    // ones.
    account.Exchange(FALSE, FALSE, FALSE);
    m_pOrg->Exchange(FALSE, FALSE, FALSE);
    if (!account.m_dwBound || !m_pOrg->m_dwBound)
        return 1;

    // The sides Apply mapped are those the account had a server for.
    const bool bSMTP = !m_pOrg->m_strSMTPServer.IsEmpty();
    const bool bPOP3 = !m_pOrg->m_strPOP3Server.IsEmpty();
    // Both sides are asked before either is released: a refusal for POP3 must not leave the SMTP
    // mapping gone while the account still points at it.
    if ((bSMTP && !ports.CanReleaseLocalPort(account.m_dwSMTPPort)) ||
        (bPOP3 && !ports.CanReleaseAccountPOP3Port(account.m_dwPOP3Port, account.m_strPOP3Server, strUser)))
        return 1;
    if (bSMTP)
        ports.ReleaseLocalPort(account.m_dwSMTPPort);
    HRESULT hr = S_OK;
    if (bPOP3) {
        const CString strUserBefore = strUser;
        // The release comes first, so that RestorePOP3Values counts only the users that remain. It
        // may also change strUser, which is then put into the record.
        ports.ReleaseAccountPOP3Port(account.m_dwPOP3Port, account.m_strPOP3Server, strUser);
        hr = RestorePOP3Values();
        if (strUser != strUserBefore)
            account.SetString(strUser, &account.m_strPOP3User, &account.m_bPOP3UserChanged);
    }
    if (bSMTP)
        account.CopySMTPFrom(*m_pOrg);

    account.SetDword(0, &account.m_dwBound, &account.m_bBoundChanged);
    const LONG lResult = account.Write();
    m_pOrg->WriteUnbound();
    m_pBackup->WriteUnbound();
    // A failed write is reported ahead of the 1 that RestorePOP3Values can return; that 1 does not
    // stop the write.
    return lResult != ERROR_SUCCESS ? HRESULT_FROM_WIN32(lResult) : hr;
}

HRESULT CMailAccountItem::RestorePOP3Values() {
    CMailAccountValues& account = *m_pProgram;
    const CMailBackupRecord& org = *m_pOrg;
    CString strData;
    // The class and the port are looked up before the record's server and port are replaced, as
    // they lead to the mapping.
    if (Ports().ClassifyServer(account.m_strPOP3Server) == CPortManager::SC_ORDINARY &&
        Ports().LookupPOP3Mapping(account.m_dwPOP3Port, strData) && MappingCount(strData) > 0) {
        // Another account still uses the mapping: its server and port are the real ones.
        const int nFirst = strData.Find(';');
        const int nLast = strData.ReverseFind(';');
        // The port lies between the first and last semicolons: "a;110;1" has them at 1 and 5, so
        // Mid(2, 3) gives 110. Data with fewer than two is refused.
        if (nFirst < 0 || nFirst == nLast)
            return 1;
        account.SetString(MappingServer(strData), &account.m_strPOP3Server, &account.m_bPOP3ServerChanged);
        if (org.m_dwPOP3Port)
            account.SetDword(static_cast<DWORD>(std::atoi(strData.Mid(nFirst + 1, nLast - nFirst - 1))),
                             &account.m_dwPOP3Port, &account.m_bPOP3PortChanged);
        return S_OK;
    }
    account.CopyPOP3From(org);
    return S_OK;
}

HRESULT CMailAccountItem::SaveOriginal() {
    // Refused once the item is in use, so that the local values cannot overwrite the real ones in
    // _org.
    if (m_nState != IS_NOT_USING)
        return 1;
    m_pProgram->Exchange(FALSE, FALSE, FALSE);
    m_pOrg->CopyServersFrom(*m_pProgram);
    const LONG lResult = m_pOrg->WriteSaved(0);
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

HRESULT CMailAccountItem::SaveOurSetting() {
    // The opposite condition to SaveOriginal: the backup is meant to hold the values that Apply
    // wrote.
    if (m_nState == IS_NOT_USING)
        return 1;
    m_pProgram->Exchange(FALSE, FALSE, FALSE);
    m_pBackup->CopyServersFrom(*m_pProgram);
    const LONG lResult = m_pBackup->WriteSaved(1);
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

BOOL CMailAccountItem::IsBound() {
    // Apply sets the first mark and SaveOurSetting the second, through WriteSaved; Restore clears
    // both.
    return m_pProgram->m_dwBound && m_pBackup->m_dwBound;
}

BOOL CMailAccountItem::IsOurSettingActive() {
    const CMailAccountValues& account = *m_pProgram;
    // Empty sides are compared as well. The POP3 user name is left out, as the backup record does
    // not hold it.
    return account.m_strSMTPServer == m_pBackup->m_strSMTPServer &&
           account.m_strPOP3Server == m_pBackup->m_strPOP3Server &&
           account.m_dwSMTPPort == m_pBackup->m_dwSMTPPort && account.m_dwPOP3Port == m_pBackup->m_dwPOP3Port;
}
