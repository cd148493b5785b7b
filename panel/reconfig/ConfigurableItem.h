#pragma once

// One account or connection of a configurable program (ConfigurableApp.h):
// it can be pointed at the local proxy (enabled) and back (disabled).
// Before the program's values change they are copied into the item's _org
// record, and right after into its backup record (ItemBackupRecord.h), so
// that disabling and the uninstall can give the program its values back.
//
// States: IS_USING (the program uses the local proxy), IS_NOT_USING,
// IS_ERROR (an error occurred; final for the item's life, as is IS_INVALID:
// the account cannot be pointed at the local proxy). Transition moves an
// initialised item between the first two. One thread at a time.

#include <platform/cstring.h>
#include <platform/registry.h>

class CConfigurableApp;
class CItemBackupRecord;

class CConfigurableItem {
public:
    enum enItemState { IS_USING = 0, IS_NOT_USING = 1, IS_ERROR = 4, IS_INVALID = 5 };

    CConfigurableItem() = default;
    CConfigurableItem(const CConfigurableItem&) = delete;
    CConfigurableItem& operator=(const CConfigurableItem&) = delete;
    virtual ~CConfigurableItem() = default;

    // Nonzero when the account or connection is worth listing.
    virtual BOOL IsValid() = 0;
    // Points the program's values at the local proxy and writes them; 0 on
    // success, E_HANDLE when no local port was free, E_INVALIDARG when the
    // account cannot be pointed at the local proxy (both change nothing).
    virtual HRESULT Apply() = 0;
    // Gives the program its values from the _org record back; 0 on success.
    virtual HRESULT Restore() = 0;
    // Copies the program's values into the backup record with HasPrevSetting
    // and Bound 1; 1 without doing anything in IS_NOT_USING.
    virtual HRESULT SaveOurSetting() = 0;
    // Only in IS_NOT_USING (else 1): copies the program's values into _org.
    virtual HRESULT SaveOriginal() = 0;
    // Both the program's values and the backup carry Bound.
    virtual BOOL IsBound() = 0;
    // The program's values are those of the backup.
    virtual BOOL IsOurSettingActive() = 0;
    // 0 when the program uses the local proxy, E_INVALIDARG when the account
    // is invalid, anything else when it does not use it.
    virtual HRESULT GetStatus() = 0;
    virtual HRESULT GetLastResult();
    // Opens the item's records; 0 on success.
    virtual HRESULT Load(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) = 0;
    // The name to show.
    virtual CString GetName();
    // The backup record's HasPrevSetting; 0 without a backup record.
    virtual DWORD HasPrevSetting();

    // Load, then the state from GetStatus. 0 on success, else Load's result
    // (state IS_ERROR) or the HRESULT of an exception (E_FAIL for any other
    // than a CWinErrorException).
    HRESULT Init(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra);
    // Enables or disables (the state machine above); force is passed along
    // by the callers and changes nothing. E_FAIL for an item not initialised.
    HRESULT Transition(BOOL bEnable, BOOL bForce);
    // The state's text; an item not initialised is first put in IS_ERROR.
    CString GetStatusText();
    int GetState() const { return m_nState; }
    // The name the item was made with (the account's key, the connection's
    // name), which names its backup keys.
    const CString& GetKeyName() const { return m_strName; }
    CConfigurableApp* GetApp() const { return m_pApp; }

protected:
    // The backup record once Load has made it, else null.
    virtual CItemBackupRecord* GetBackupRecord() = 0;

    BOOL m_bInitialized = FALSE;
    CConfigurableApp* m_pApp = nullptr;
    int m_nState = IS_ERROR;
    CString m_strName;

private:
    // The result of a failed step: E_HANDLE and E_INVALIDARG keep the state,
    // any other puts the item in IS_ERROR.
    HRESULT StepFailed(HRESULT hr);
};

// The text of a state: "Using accelerator", "Not using accelerator", "Error
// occurred", "Invalid account", or "Undefined" for any other value.
const char* ItemStateText(int nState);
