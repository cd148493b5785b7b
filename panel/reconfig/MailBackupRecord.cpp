#include "panel/reconfig/MailBackupRecord.h"

#include "panel/reconfig/RecordValue.h"

CMailBackupRecord::CMailBackupRecord(LPCSTR pszPath) {
    OpenBackup(pszPath);
}

CMailBackupRecord::~CMailBackupRecord() {
    Exchange(FALSE, FALSE, TRUE);
}

void CMailBackupRecord::Exchange(BOOL bWrite, BOOL bSetDefault, BOOL bClear) {
    const SPass pass = {bWrite, bSetDefault, bClear};
    ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "HasPrevSetting", m_dwHasPrevSetting,
                  m_bHasPrevSettingPresent, m_bHasPrevSettingChanged);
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
}

void CMailBackupRecord::CopyServersFrom(const CMailAccountValues& account) {
    CopyValue(*this, "SMTP Server", account.m_strSMTPServer, account.m_bSMTPServerPresent, m_strSMTPServer,
              m_bSMTPServerPresent, m_bSMTPServerChanged);
    CopyValue(*this, "SMTP Port", account.m_dwSMTPPort, account.m_bSMTPPortPresent, m_dwSMTPPort,
              m_bSMTPPortPresent, m_bSMTPPortChanged);
    CopyValue(*this, "POP3 Server", account.m_strPOP3Server, account.m_bPOP3ServerPresent, m_strPOP3Server,
              m_bPOP3ServerPresent, m_bPOP3ServerChanged);
    CopyValue(*this, "POP3 Port", account.m_dwPOP3Port, account.m_bPOP3PortPresent, m_dwPOP3Port,
              m_bPOP3PortPresent, m_bPOP3PortChanged);
}
