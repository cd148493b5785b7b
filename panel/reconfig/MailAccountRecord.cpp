#include "panel/reconfig/MailAccountRecord.h"

CMailAccountRecord::CMailAccountRecord(HKEY hProgramKey, LPCSTR pszAccount) {
    OpenAccount(hProgramKey, pszAccount);
}

CMailAccountRecord::~CMailAccountRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CMailAccountRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "SMTP Server", m_strSMTPServer,
                  m_bSMTPServerPresent, m_bSMTPServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "SMTP Port", m_dwSMTPPort, m_bSMTPPortPresent,
                  m_bSMTPPortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "POP3 Server", m_strPOP3Server,
                  m_bPOP3ServerPresent, m_bPOP3ServerChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "POP3 Port", m_dwPOP3Port, m_bPOP3PortPresent,
                  m_bPOP3PortChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "Bound", m_dwBound, m_bBoundPresent,
                  m_bBoundChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "Account Name", m_strAccountName,
                  m_bAccountNamePresent, m_bAccountNameChanged);
    ExchangeValue(pass, &CRegistrySettings::ExchangeString, "POP3 User Name", m_strPOP3User,
                  m_bPOP3UserPresent, m_bPOP3UserChanged);
}
