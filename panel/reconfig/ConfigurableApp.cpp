/*
 * Stores the registry paths a program is built with and passes a switch to or from the proxy on to
 * its items.
 */
#include "panel/reconfig/ConfigurableApp.h"

CConfigurableApp::CConfigurableApp(LPCSTR pszProgramKey, LPCSTR pszOwnKey)
    : m_strProgramKey(pszProgramKey), m_strOwnKey(pszOwnKey) {}

CConfigurableApp::CConfigurableApp(LPCSTR pszFirstProgramKey, LPCSTR pszSecondProgramKey, LPCSTR pszOwnKey)
    : m_strProgramKey(pszFirstProgramKey), m_strSecondProgramKey(pszSecondProgramKey),
      m_strOwnKey(pszOwnKey) {}

CConfigurableApp::~CConfigurableApp() = default;

// A failing item does not stop the loop and the next result replaces its own: 1 followed by 0
// returns 0.
HRESULT CConfigurableApp::TransitionAll(BOOL bEnable, BOOL bForce) {
    HRESULT hr = S_OK;
    try {
        for (const auto& pItem : m_items)
            hr = pItem->Transition(bEnable, bForce);
    } catch (...) {
        return E_FAIL;
    }
    return hr;
}
