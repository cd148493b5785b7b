/*
 * Runs the state machine that the items share, with the actual steps supplied by subclasses. Init
 * comes first: it calls Load and derives the starting state from GetStatus, and Transition refuses
 * an item that is not initialised. Enabling runs SaveOriginal, Apply and SaveOurSetting in that
 * order; disabling runs Restore alone.
 */
#include "panel/reconfig/ConfigurableItem.h"

#include "panel/reconfig/ItemBackupRecord.h"
#include "runtime/WinErrorException.h"

HRESULT CConfigurableItem::GetLastResult() {
    return E_FAIL;
}

CString CConfigurableItem::GetName() {
    return m_strName;
}

DWORD CConfigurableItem::HasPrevSetting() {
    const CItemBackupRecord* pBackup = GetBackupRecord();
    return pBackup ? pBackup->m_dwHasPrevSetting : 0;
}

HRESULT CConfigurableItem::Init(CConfigurableApp* pApp, HKEY hProgramKey, LPCSTR pszName, DWORD dwExtra) {
    m_bInitialized = FALSE;
    try {
        if (const HRESULT hr = Load(pApp, hProgramKey, pszName, dwExtra); hr != S_OK) {
            m_nState = IS_ERROR;
            return hr;
        }
        m_bInitialized = TRUE;
        const HRESULT hrStatus = GetStatus();
        // Any result besides S_OK and E_INVALIDARG, other failures included, counts as not using
        // the proxy.
        m_nState = hrStatus == S_OK ? IS_USING : hrStatus == E_INVALIDARG ? IS_INVALID : IS_NOT_USING;
        return S_OK;
    } catch (...) {
        return HResultFromCurrentException();
    }
}

// Keeping the state lets a later Transition try the same step again, for instance once a local
// port is free. After IS_ERROR, Transition only returns 1.
HRESULT CConfigurableItem::StepFailed(HRESULT hr) {
    if (hr != E_HANDLE && hr != E_INVALIDARG)
        m_nState = IS_ERROR;
    return hr;
}

HRESULT CConfigurableItem::Transition(BOOL bEnable, BOOL) {
    if (!m_bInitialized)
        return E_FAIL;
    try {
        switch (m_nState) {
        case IS_USING:
            if (bEnable)
                return S_OK;
            if (const HRESULT hr = Restore(); hr != S_OK)
                return StepFailed(hr);
            m_nState = IS_NOT_USING;
            return S_OK;
        case IS_NOT_USING:
            if (!bEnable)
                return S_OK;
            // Must come before Apply, which overwrites the very values that Restore will need.
            if (const HRESULT hr = SaveOriginal(); hr != S_OK)
                return StepFailed(hr);
            if (const HRESULT hr = Apply(); hr != S_OK)
                return StepFailed(hr);
            // Set before SaveOurSetting, which does nothing while the state is IS_NOT_USING.
            m_nState = IS_USING;
            SaveOurSetting();
            return S_OK;
        default:
            m_nState = IS_ERROR;
            return 1;
        }
    } catch (...) {
        HResultFromCurrentException(); // frees what was thrown
        m_nState = IS_ERROR;
        return 1;
    }
}

CString CConfigurableItem::GetStatusText() {
    if (!m_bInitialized)
        m_nState = IS_ERROR;
    return ItemStateText(m_nState);
}

const char* ItemStateText(int nState) {
    switch (nState) {
    case CConfigurableItem::IS_USING:
        return "Using accelerator";
    case CConfigurableItem::IS_NOT_USING:
        return "Not using accelerator";
    case CConfigurableItem::IS_ERROR:
        return "Error occurred";
    case CConfigurableItem::IS_INVALID:
        return "Invalid account";
    default:
        return "Undefined";
    }
}
