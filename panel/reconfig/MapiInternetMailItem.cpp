/*
 * Switches one profile's mail service between its real server and the local endpoint. Load must
 * have returned S_OK first: it creates the live record m_pProgram and two stored copies, m_pBackup
 * for our settings and m_pOrg for the original ones, which most other methods use unchecked. Apply
 * and Restore change port mappings in the app's port manager and then write the service; the
 * mappings reach the registry when that manager saves.
 */
#include "panel/reconfig/MapiInternetMailItem.h"

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/MailAccountValues.h"
#include "panel/reconfig/PortManager.h"
#include "panel/reconfig/PortMappingData.h"
#include "runtime/WinErrorException.h"

CPortManager& CMapiInternetMailItem::Ports() const {
    CPortManager* pPorts = m_pApp ? m_pApp->GetPortManager() : nullptr;
    if (!pPorts)
        throw new CWinErrorException(E_UNEXPECTED, "a mail program without a port manager");
    return *pPorts;
}

// Returns 1 before any backup record exists when the service has no display name. Otherwise the
// backups lie under the app's own key: a section "ab" gets the subkeys "ab" and "ab_org".
HRESULT CMapiInternetMailItem::Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD) {
    if (!pszName || !*pszName)
        return E_FAIL;
    m_pApp = pApp;
    m_strName = pszName;
    m_pProgram = std::make_unique<CInternetMailRecord>(hProgramKey, pszName);
    if (!IsValid())
        return 1;
    const CString strBackup = pApp->GetOwnKey() + "\\" + m_strName;
    m_pBackup = std::make_unique<CInternetMailBackupRecord>(strBackup);
    m_pOrg = std::make_unique<CInternetMailBackupRecord>(strBackup + "_org");
    m_bInitialized = TRUE;
    return S_OK;
}

BOOL CMapiInternetMailItem::IsValid() {
    return !m_pProgram->m_strDisplayName.IsEmpty();
}

CString CMapiInternetMailItem::GetName() {
    return m_pProgram ? m_pProgram->m_strDisplayName : CString();
}

HRESULT CMapiInternetMailItem::GetStatus() {
    const SEndpoint& smtp = m_pApp->GetSMTPEndpoint();
    const CInternetMailRecord& service = *m_pProgram;
    if (service.m_strServer != smtp.strHost)
        return 1;
    if (!Ports().IsLocalPortInUse(kStandardPOP3Port) || !Ports().IsLocalPortInUse(kStandardSMTPPort))
        return E_INVALIDARG; // at the local host, but not through mappings of this system
    return service.m_dwPort == smtp.dwPort ? S_OK : 1;
}

// Takes both standard ports before touching the service, so a failure gives back just what was
// taken: SMTP alone if POP3 is refused, both if the write fails, where the record is also reloaded
// to drop the values set in memory.
HRESULT CMapiInternetMailItem::Apply() {
    CInternetMailRecord& service = *m_pProgram;
    CPortManager& ports = Ports();
    if (ports.ClassifyServer(service.m_strServer) != CPortManager::SC_ORDINARY ||
        !IsMappableServer(service.m_strServer))
        return E_INVALIDARG;
    if (!ports.GetSMTPLocalPort(service.m_strServer, kStandardSMTPPort, TRUE))
        return E_INVALIDARG;
    if (!ports.GetPOP3LocalPort(service.m_strServer, kStandardPOP3Port, TRUE)) {
        ports.ReleaseStandardPort(kStandardSMTPPort);
        return E_INVALIDARG;
    }
    const SEndpoint& smtp = m_pApp->GetSMTPEndpoint();
    service.SetString(smtp.strHost, &service.m_strServer, &service.m_bServerChanged);
    service.SetBinary(smtp.dwPort, &service.m_dwPort, &service.m_bPortChanged);
    service.SetDword(1, &service.m_dwBound, &service.m_bBoundChanged);
    if (const LONG lResult = service.Write(); lResult != ERROR_SUCCESS) {
        ports.ReleaseStandardPort(kStandardSMTPPort);
        ports.ReleaseStandardPort(kStandardPOP3Port);
        service.Exchange(FALSE, FALSE, FALSE);
        return HRESULT_FROM_WIN32(lResult);
    }
    return S_OK;
}

// Reloads both records first, so the bound flags tested are the stored ones. Returns 1 with
// nothing released unless both records are bound and both ports can be given back.
HRESULT CMapiInternetMailItem::Restore() {
    CInternetMailRecord& service = *m_pProgram;
    const CInternetMailBackupRecord& org = *m_pOrg;
    service.Exchange(FALSE, FALSE, FALSE);
    m_pOrg->Exchange(FALSE, FALSE, FALSE);
    CPortManager& ports = Ports();
    if (!service.m_dwBound || !org.m_dwBound || !ports.CanReleaseStandardPort(kStandardSMTPPort) ||
        !ports.CanReleaseStandardPort(kStandardPOP3Port))
        return 1;
    ports.ReleaseStandardPort(kStandardSMTPPort);
    ports.ReleaseStandardPort(kStandardPOP3Port);
    service.CopyServerFrom(org);
    service.SetDword(0, &service.m_dwBound, &service.m_bBoundChanged);
    const LONG lResult = service.Write();
    m_pOrg->WriteUnbound();
    m_pBackup->WriteUnbound();
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

// Reloads the service first, so the copy holds what the registry has now; dwHasPrevSetting is 0
// for the original and 1 for our setting.
HRESULT CMapiInternetMailItem::SaveInto(CInternetMailBackupRecord& target, DWORD dwHasPrevSetting) {
    m_pProgram->Exchange(FALSE, FALSE, FALSE);
    target.CopyServerFrom(*m_pProgram);
    const LONG lResult = target.WriteSaved(dwHasPrevSetting);
    return lResult == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(lResult);
}

// Saves only while our setting is not in use; otherwise the local host would replace the real
// server that Restore needs.
HRESULT CMapiInternetMailItem::SaveOriginal() {
    return m_nState == IS_NOT_USING ? SaveInto(*m_pOrg, 0) : 1;
}

HRESULT CMapiInternetMailItem::SaveOurSetting() {
    return m_nState == IS_NOT_USING ? 1 : SaveInto(*m_pBackup, 1);
}

BOOL CMapiInternetMailItem::IsBound() {
    return m_pProgram->m_dwBound && m_pBackup->m_dwBound;
}

BOOL CMapiInternetMailItem::IsOurSettingActive() {
    return m_pProgram->m_strServer == m_pBackup->m_strServer && m_pProgram->m_dwPort == m_pBackup->m_dwPort;
}
