#pragma once

// The values of an Internet Mail service that its section and its backup
// records both hold, in this order: `001e6600` (REG_SZ, the mail server),
// `00036650` (a 4-byte REG_BINARY number), `POP3Proxy` (REG_SZ) and
// `POP3ProxyPort` (REG_BINARY), the last two carried but never set. TBase is
// the record's base (the settings base, or the backups' base).

#include "panel/reconfig/RecordValue.h"
#include "runtime/RegistrySettings.h"

template <class TBase> class CInternetMailFields : public TBase {
public:
    // The server and its port from another record, with their presence.
    template <class TOther> void CopyServerFrom(const CInternetMailFields<TOther>& other) {
        CopyValue(*this, "001e6600", other.m_strServer, other.m_bServerPresent, m_strServer, m_bServerPresent,
                  m_bServerChanged);
        CopyValue(*this, "00036650", other.m_dwPort, other.m_bPortPresent, m_dwPort, m_bPortPresent,
                  m_bPortChanged);
    }

    CString m_strServer; // 001e6600
    BOOL m_bServerPresent = FALSE;
    BOOL m_bServerChanged = FALSE;
    DWORD m_dwPort = 0; // 00036650
    BOOL m_bPortPresent = FALSE;
    BOOL m_bPortChanged = FALSE;
    CString m_strPOP3Proxy;
    BOOL m_bPOP3ProxyPresent = FALSE;
    BOOL m_bPOP3ProxyChanged = FALSE;
    DWORD m_dwPOP3ProxyPort = 0;
    BOOL m_bPOP3ProxyPortPresent = FALSE;
    BOOL m_bPOP3ProxyPortChanged = FALSE;

protected:
    void ExchangeService(const typename TBase::SPass& pass) {
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeString, "001e6600", m_strServer,
                            m_bServerPresent, m_bServerChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeBinary, "00036650", m_dwPort, m_bPortPresent,
                            m_bPortChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeString, "POP3Proxy", m_strPOP3Proxy,
                            m_bPOP3ProxyPresent, m_bPOP3ProxyChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeBinary, "POP3ProxyPort", m_dwPOP3ProxyPort,
                            m_bPOP3ProxyPortPresent, m_bPOP3ProxyPortChanged);
    }
};
