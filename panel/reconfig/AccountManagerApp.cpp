/*
 * Turns the subkeys of one or two program keys into items. LoadItems runs LoadAccounts on the
 * first key and, when one is set, on the second, then folds both results into one.
 */
#include "panel/reconfig/AccountManagerApp.h"

#include "panel/reconfig/MailAccountItem.h"

std::unique_ptr<CConfigurableItem> CAccountManagerApp::NewItem() {
    return std::make_unique<CMailAccountItem>();
}

HRESULT CAccountManagerApp::LoadAccounts(CSubKeyList& accounts, LPCSTR pszProgramKey) {
    accounts.Open(HKEY_CURRENT_USER, pszProgramKey);
    if (accounts.GetCount() == 0)
        return S_FALSE;
    // An account whose Init does not give S_OK is dropped by AddItem without failing, so S_OK here
    // does not promise an item.
    for (int i = 0; i < accounts.GetCount(); ++i)
        if (FAILED(AddItem([this] { return NewItem(); }, accounts.GetKey(), accounts.GetAt(i))))
            return E_FAIL;
    return S_OK;
}

HRESULT CAccountManagerApp::LoadItems(DWORD, LPCSTR pszDisplayName) {
    m_strDisplayName = pszDisplayName;
    HRESULT hr = LoadAccounts(m_firstAccounts, GetProgramKey());
    if (FAILED(hr))
        return hr;
    // An empty first key gives 1 for now; accounts under the second turn it into 0.
    HRESULT hrResult = hr == S_OK ? 0 : 1;
    if (!GetSecondProgramKey().IsEmpty()) {
        hr = LoadAccounts(m_secondAccounts, GetSecondProgramKey());
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
            hrResult = 0;
    }
    return hrResult;
}
