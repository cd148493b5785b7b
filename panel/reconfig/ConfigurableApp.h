#pragma once

// A program whose settings can be pointed at the local proxy: the browser's
// proxy settings or a mail program's accounts. It finds the program's
// accounts or connections (LoadItems, one subclass per kind of program) and
// holds one item for each (ConfigurableItem.h), in the order found. Its
// creator (the programs page, the uninstall, vxpanelctl) gives it the local
// proxy's endpoints, the program's version where it has one, and the port
// manager for mail programs. One thread at a time.

#include "panel/reconfig/ConfigurableItem.h"

#include <platform/cstring.h>

#include <memory>
#include <vector>

class CPortManager;

struct SEndpoint {
    CString strHost;
    DWORD dwPort = 0;
};

class CConfigurableApp {
public:
    // The program's key (under HKCU), or two, and the system's own key for
    // the items' backups (HKCU Software\Torlesk\VP...App).
    CConfigurableApp(LPCSTR pszProgramKey, LPCSTR pszOwnKey);
    CConfigurableApp(LPCSTR pszFirstProgramKey, LPCSTR pszSecondProgramKey, LPCSTR pszOwnKey);
    CConfigurableApp(const CConfigurableApp&) = delete;
    CConfigurableApp& operator=(const CConfigurableApp&) = delete;
    // Deletes the items.
    virtual ~CConfigurableApp();

    // Stores the display name and makes the items: 0 on success, 1 when the
    // program's key or data are missing (no items), E_FAIL when an item
    // cannot be made.
    virtual HRESULT LoadItems(DWORD dwReserved, LPCSTR pszDisplayName) = 0;
    // Transition on every item in order: the last item's result (0 without
    // items); E_FAIL on an exception.
    virtual HRESULT TransitionAll(BOOL bEnable, BOOL bForce);

    void SetVersion(LPCSTR pszVersion) { m_strVersion = pszVersion; }
    const CString& GetVersion() const { return m_strVersion; }
    const CString& GetOwnKey() const { return m_strOwnKey; }
    const CString& GetProgramKey() const { return m_strProgramKey; }
    const CString& GetSecondProgramKey() const { return m_strSecondProgramKey; }
    const CString& GetDisplayName() const { return m_strDisplayName; }

    void SetHTTPEndpoint(LPCSTR pszHost, DWORD dwPort) { m_http = {pszHost, dwPort}; }
    void SetPOP3Endpoint(LPCSTR pszHost, DWORD dwPort) { m_pop3 = {pszHost, dwPort}; }
    void SetSMTPEndpoint(LPCSTR pszHost, DWORD dwPort) { m_smtp = {pszHost, dwPort}; }
    const SEndpoint& GetHTTPEndpoint() const { return m_http; }
    const SEndpoint& GetPOP3Endpoint() const { return m_pop3; }
    const SEndpoint& GetSMTPEndpoint() const { return m_smtp; }

    // Not owned; the mail programs map their servers through it.
    void SetPortManager(CPortManager* pPortManager) { m_pPortManager = pPortManager; }
    CPortManager* GetPortManager() const { return m_pPortManager; }

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    CConfigurableItem* GetItem(int nIndex) const { return m_items.at(static_cast<size_t>(nIndex)).get(); }

protected:
    // Makes an item with make(), initialises it with Init and keeps it when
    // that gives 0. E_FAIL when it cannot be made; S_OK otherwise.
    template <class F> HRESULT AddItem(F make, HKEY hProgramKey, LPCSTR pszName) {
        std::unique_ptr<CConfigurableItem> pItem;
        try {
            pItem = make();
        } catch (...) {
            return E_FAIL;
        }
        if (pItem->Init(this, hProgramKey, pszName, 0) == S_OK)
            m_items.push_back(std::move(pItem));
        return S_OK;
    }

    CString m_strDisplayName;

private:
    CString m_strProgramKey;
    CString m_strSecondProgramKey;
    CString m_strOwnKey;
    CString m_strVersion;
    SEndpoint m_http;
    SEndpoint m_pop3;
    SEndpoint m_smtp;
    CPortManager* m_pPortManager = nullptr;
    std::vector<std::unique_ptr<CConfigurableItem>> m_items;
};
