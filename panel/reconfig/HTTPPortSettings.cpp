/*
 * Opens the key on construction and handles both of its values in one Exchange routine, so every
 * kind of pass covers the same list.
 */
#include "panel/reconfig/HTTPPortSettings.h"

CHTTPPortSettings::CHTTPPortSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings");
}

CHTTPPortSettings::~CHTTPPortSettings() {
    // Called here because a base destructor could no longer reach this override or its members.
    Exchange(FALSE, FALSE, TRUE);
}

void CHTTPPortSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ClientPort", m_dwClientPort, m_bClientPortPresent,
                  m_bClientPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Enabled", m_dwEnabled, m_bEnabledPresent,
                  m_bEnabledChanged);
}
