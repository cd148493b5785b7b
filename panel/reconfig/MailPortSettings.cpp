/*
 * Ties two local mail ports to a machine-wide key: the constructor opens it and Exchange handles
 * both values in each pass.
 */
#include "panel/reconfig/MailPortSettings.h"

CMailPortSettings::CMailPortSettings() {
    Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\MAILSettings");
}

CMailPortSettings::~CMailPortSettings() {
    // The clearing pass belongs in this destructor, since a base destructor would not dispatch to
    // this Exchange.
    Exchange(FALSE, FALSE, TRUE);
}

void CMailPortSettings::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "SMTPClientPort", m_dwSMTPClientPort,
                  m_bSMTPClientPortPresent, m_bSMTPClientPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "POP3ClientPort", m_dwPOP3ClientPort,
                  m_bPOP3ClientPortPresent, m_bPOP3ClientPortChanged);
}
