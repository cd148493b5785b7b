/*
 * Ties four registry values to members, each with its own present and changed flags. Every pass
 * over them, whatever its three switches ask for, goes through the one list in Exchange, so a new
 * value needs its line there.
 */
#include "moniker/MonikerSettings.h"

CMonikerSettings::CMonikerSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\ThinClient");
}

CMonikerSettings::~CMonikerSettings() {
    // Has to run here: in the base class's destructor this override and the members it clears
    // would be gone.
    Exchange(FALSE, FALSE, TRUE);
}

void CMonikerSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Server", m_strServer, m_bServerPresent,
                  m_bServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ServerPort", m_dwServerPort, m_bServerPortPresent,
                  m_bServerPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ErrMsg", m_strErrMsg, m_bErrMsgPresent,
                  m_bErrMsgChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "MaxConnection", m_dwMaxConnection,
                  m_bMaxConnectionPresent, m_bMaxConnectionChanged);
}
