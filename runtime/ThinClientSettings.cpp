/*
 * Ties five registry values to their members and their present and changed flags. Exchange is the
 * one list of them, and its three switches go to each value alike, so a new setting needs its
 * members and a call there.
 */
#include "runtime/ThinClientSettings.h"

CThinClientSettings::CThinClientSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient");
}

CThinClientSettings::~CThinClientSettings() {
    // Called here because a base destructor's virtual call would no longer reach this class's
    // Exchange.
    Exchange(FALSE, FALSE, TRUE);
}

void CThinClientSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "QF", m_dwQF, m_bQFPresent, m_bQFChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "AccelOn", m_dwAccelOn, m_bAccelOnPresent,
                  m_bAccelOnChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Server", m_strServer, m_bServerPresent,
                  m_bServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ServerPort", m_dwServerPort, m_bServerPortPresent,
                  m_bServerPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ErrMsg", m_strErrMsg, m_bErrMsgPresent,
                  m_bErrMsgChanged);
}
