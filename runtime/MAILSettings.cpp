/*
 * Ties six registry values, three strings and three numbers, to the fields of the record. The
 * constructor opens the key and Exchange passes over all values in a fixed order.
 */
#include "runtime/MAILSettings.h"

CMAILSettings::CMAILSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings");
}

CMAILSettings::~CMAILSettings() {
    // Must stay in this class, since the fields are destroyed before the base destructor runs.
    Exchange(FALSE, FALSE, TRUE);
}

// A new value needs its field, its Present and Changed flags and one line here; the quoted text is
// its name in the registry.
void CMAILSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "QF", m_dwQF, m_bQFPresent, m_bQFChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "SMTPServer", m_strSMTPServer,
                  m_bSMTPServerPresent, m_bSMTPServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "SMTPServerPort", m_dwSMTPServerPort,
                  m_bSMTPServerPortPresent, m_bSMTPServerPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "POP3Server", m_strPOP3Server,
                  m_bPOP3ServerPresent, m_bPOP3ServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "POP3ServerPort", m_dwPOP3ServerPort,
                  m_bPOP3ServerPortPresent, m_bPOP3ServerPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Server", m_strServer, m_bServerPresent,
                  m_bServerChanged);
}
