/*
 * Ties five registry values to the fields of the record, with one list in Exchange serving every
 * kind of pass.
 */
#include "runtime/HTTPSettings.h"

CHTTPSettings::CHTTPSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings");
}

CHTTPSettings::~CHTTPSettings() {
    // Runs while the fields and this override of Exchange still exist; the base destructor could
    // reach neither.
    Exchange(FALSE, FALSE, TRUE);
}

// The member pointer must suit the field's type: Enabled is a BOOL and goes through ExchangeBool.
void CHTTPSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "QF", m_dwQF, m_bQFPresent, m_bQFChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ClientPort", m_dwClientPort, m_bClientPortPresent,
                  m_bClientPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ServerPort", m_dwServerPort, m_bServerPortPresent,
                  m_bServerPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Server", m_strServer, m_bServerPresent,
                  m_bServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeBool, "Enabled", m_bEnabled, m_bEnabledPresent,
                  m_bEnabledChanged);
}
