#pragma once

// The proxy values that a browser item's program record and its backup
// records both hold, in this order: `ProxyServer` (REG_SZ) and `ProxyEnable`
// (REG_DWORD). TBase is the record's base (the settings base, or the
// backups' base).

#include "panel/reconfig/RecordValue.h"
#include "runtime/RegistrySettings.h"

template <class TBase> class CProxyFields : public TBase {
public:
    // Both values from another record, with their presence.
    template <class TOther> void CopyProxyFrom(const CProxyFields<TOther>& other) {
        CopyProxyServer(other.m_strProxyServer, other.m_bProxyServerPresent);
        CopyValue(*this, "ProxyEnable", other.m_dwProxyEnable, other.m_bProxyEnablePresent, m_dwProxyEnable,
                  m_bProxyEnablePresent, m_bProxyEnableChanged);
    }
    // The proxy text, with its presence.
    void CopyProxyServer(const CString& strProxyServer, BOOL bPresent) {
        CopyValue(*this, "ProxyServer", strProxyServer, bPresent, m_strProxyServer, m_bProxyServerPresent,
                  m_bProxyServerChanged);
    }

    CString m_strProxyServer;
    BOOL m_bProxyServerPresent = FALSE;
    BOOL m_bProxyServerChanged = FALSE;
    DWORD m_dwProxyEnable = 0;
    BOOL m_bProxyEnablePresent = FALSE;
    BOOL m_bProxyEnableChanged = FALSE;

protected:
    void ExchangeProxy(const typename TBase::SPass& pass) {
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeString, "ProxyServer", m_strProxyServer,
                            m_bProxyServerPresent, m_bProxyServerChanged);
        this->ExchangeValue(pass, &CRegistrySettings::ExchangeDword, "ProxyEnable", m_dwProxyEnable,
                            m_bProxyEnablePresent, m_bProxyEnableChanged);
    }
};
