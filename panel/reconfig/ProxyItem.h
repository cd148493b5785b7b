#pragma once

// What the browser's LAN item and dial-up items share: the program record
// (the connection's proxy values), the backup and _org records under
// Software\Torlesk\VPIEApp, the connection's flags and proxy text as read
// through the internet library, and the proxy text the system writes (our
// proxy text, ProxyString.h). Proxy items are always valid.

#include "panel/reconfig/ConfigurableItem.h"
#include "panel/reconfig/ProxyBackupRecord.h"
#include "panel/reconfig/ProxyProgramRecord.h"

#include <memory>

class CIEProxyApp;

class CProxyItem : public CConfigurableItem {
public:
    BOOL IsValid() override { return TRUE; }
    // 0 when the http entry names exactly the local proxy, else 1.
    HRESULT GetStatus() override;
    BOOL IsBound() override;
    BOOL IsOurSettingActive() override;
    HRESULT SaveOriginal() override;
    HRESULT SaveOurSetting() override;

    // Reads the connection's flags and proxy text (pszConnection null: the LAN).
    virtual HRESULT ReadConnectionOptions(LPCSTR pszConnection) = 0;

    CString BuildProxyString() const;
    void ParseHttpProxy(CString& strHost, DWORD& dwPort) const;
    const CString& GetOurProxy() const { return m_strOurProxy; }
    DWORD GetConnectionFlags() const { return m_dwFlags; }

protected:
    CIEProxyApp& App() const;
    // Opens the backup and _org records named by the item.
    void OpenBackupRecords();
    // The connection's flags and proxy text through the internet library:
    // 1 without the call, E_FAIL when it fails.
    HRESULT QueryOptions(LPCSTR pszConnection);
    // Sets the connection's flags, and its proxy text when bWithProxy (null:
    // none): 1 without the call or when it fails.
    HRESULT SetOptions(LPCSTR pszConnection, DWORD dwFlags, bool bWithProxy, LPCSTR pszProxy);
    // After the program record's proxy values are copied into a backup:
    // the proxy text it saves instead, when the program record's is not the
    // connection's own.
    virtual void CopyProxyServer(CProxyBackupRecord&) const {}
    CItemBackupRecord* GetBackupRecord() override { return m_pBackup.get(); }
    // Both Bound marks, read again.
    bool BoundMarksRead();
    // The program's proxy values from _org, presence included, Bound 0 in
    // every record, and the records written.
    HRESULT WriteRestored();

    std::unique_ptr<CProxyProgramRecord> m_pProgram;
    std::unique_ptr<CProxyBackupRecord> m_pBackup;
    std::unique_ptr<CProxyBackupRecord> m_pOrg;
    CString m_strOurProxy;
    DWORD m_dwFlags = 0; // as last read; 0 when none were
    CString m_strConnectionProxy;
    BOOL m_bConnectionProxyPresent = FALSE;

private:
    HRESULT SaveInto(CProxyBackupRecord& target, DWORD dwHasPrevSetting);
};
