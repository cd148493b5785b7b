#pragma once

// Outlook Express, Outlook 97/98 and Outlook 2000: the accounts are the
// subkeys of an account-manager key in the user's hive (Outlook 97/98 has
// two such keys), one CMailAccountItem each; accounts of other kinds (news,
// directory services) have no mail server and are not listed. The program's
// keys are only read here; a missing one is a program not installed.

#include "panel/reconfig/ConfigurableApp.h"
#include "panel/reconfig/SubKeyList.h"

class CAccountManagerApp : public CConfigurableApp {
public:
    using CConfigurableApp::CConfigurableApp;

    // 0 when an account key was found; 1 when neither program key has any;
    // E_FAIL when an item cannot be made.
    HRESULT LoadItems(DWORD dwReserved, LPCSTR pszDisplayName) override;

protected:
    // Makes the item of one account (CMailAccountItem here).
    virtual std::unique_ptr<CConfigurableItem> NewItem();
    // Lists the accounts of one program key and adds them: S_OK, S_FALSE
    // when it has none, E_FAIL when an item cannot be made.
    HRESULT LoadAccounts(CSubKeyList& accounts, LPCSTR pszProgramKey);

private:
    CSubKeyList m_firstAccounts;
    CSubKeyList m_secondAccounts;
};
