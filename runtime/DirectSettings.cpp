/*
 * Ties five registry values to the fields of the record. The constructor opens the key, and
 * Exchange lists the values once for whatever kind of pass its three flags select.
 */
#include "runtime/DirectSettings.h"

CDirectSettings::CDirectSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\DirectSettings");
}

CDirectSettings::~CDirectSettings() {
    // The clear pass must run here: in the base destructor the fields are already gone and a
    // virtual call no longer reaches this Exchange.
    Exchange(FALSE, FALSE, TRUE);
}

void CDirectSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ProxyEnable", m_dwProxyEnable,
                  m_bProxyEnablePresent, m_bProxyEnableChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Proxy", m_strProxy, m_bProxyPresent,
                  m_bProxyChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ProxyPort", m_dwProxyPort, m_bProxyPortPresent,
                  m_bProxyPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "DirectModeEnabled", m_dwDirectModeEnabled,
                  m_bDirectModeEnabledPresent, m_bDirectModeEnabledChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "DirectModeExists", m_dwDirectModeExists,
                  m_bDirectModeExistsPresent, m_bDirectModeExistsChanged);
}
