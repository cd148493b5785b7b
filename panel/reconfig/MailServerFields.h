#pragma once

// The servers and ports of a mail account, the values that its program's
// record and its backup records both hold, in this order: `SMTP Server`,
// `SMTP Port` (REG_DWORD), `POP3 Server`, `POP3 Port` (REG_DWORD). TBase is
// the record's base (the settings base, or the backups' base).

#include "panel/reconfig/RecordValue.h"
#include "runtime/RegistrySettings.h"

template <class TBase> class CMailServerFields : public TBase {
public:
    // The SMTP server and port of another record, with their presence.
    template <class TOther> void CopySMTPFrom(const CMailServerFields<TOther>& other) {
        CopyValue(*this, "SMTP Server", other.m_strSMTPServer, other.m_bSMTPServerPresent, m_strSMTPServer,
                  m_bSMTPServerPresent, m_bSMTPServerChanged);
        CopyValue(*this, "SMTP Port", other.m_dwSMTPPort, other.m_bSMTPPortPresent, m_dwSMTPPort,
                  m_bSMTPPortPresent, m_bSMTPPortChanged);
    }
    // The POP3 server and port of another record, with their presence.
    template <class TOther> void CopyPOP3From(const CMailServerFields<TOther>& other) {
        CopyValue(*this, "POP3 Server", other.m_strPOP3Server, other.m_bPOP3ServerPresent, m_strPOP3Server,
                  m_bPOP3ServerPresent, m_bPOP3ServerChanged);
        CopyValue(*this, "POP3 Port", other.m_dwPOP3Port, other.m_bPOP3PortPresent, m_dwPOP3Port,
                  m_bPOP3PortPresent, m_bPOP3PortChanged);
    }
    template <class TOther> void CopyServersFrom(const CMailServerFields<TOther>& other) {
        CopySMTPFrom(other);
        CopyPOP3From(other);
    }

    CString m_strSMTPServer;
    BOOL m_bSMTPServerPresent = FALSE;
    BOOL m_bSMTPServerChanged = FALSE;
    DWORD m_dwSMTPPort = 0;
    BOOL m_bSMTPPortPresent = FALSE;
    BOOL m_bSMTPPortChanged = FALSE;
    CString m_strPOP3Server;
    BOOL m_bPOP3ServerPresent = FALSE;
    BOOL m_bPOP3ServerChanged = FALSE;
    DWORD m_dwPOP3Port = 0;
    BOOL m_bPOP3PortPresent = FALSE;
    BOOL m_bPOP3PortChanged = FALSE;

protected:
    using TextSlot = LONG (CRegistrySettings::*)(LPCSTR, CString*, BOOL*, BOOL, BOOL, BOOL);

    // The four values in their order, the texts through pfnText (REG_SZ, or
    // UTF-16 in REG_BINARY).
    void ExchangeServers(const typename TBase::SPass& pass, TextSlot pfnText) {
        this->ExchangeValue(pass, pfnText, "SMTP Server", m_strSMTPServer, m_bSMTPServerPresent,
                            m_bSMTPServerChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "SMTP Port", m_dwSMTPPort,
                            m_bSMTPPortPresent, m_bSMTPPortChanged);
        this->ExchangeValue(pass, pfnText, "POP3 Server", m_strPOP3Server, m_bPOP3ServerPresent,
                            m_bPOP3ServerChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "POP3 Port", m_dwPOP3Port,
                            m_bPOP3PortPresent, m_bPOP3PortChanged);
    }
};
