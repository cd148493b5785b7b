/*
 * Passes the calls of the mail processor and the codec engines on to the owning connection and
 * counts the references they hold. The count decides nothing about lifetime; reaching zero is just
 * logged.
 */
#include "client/proxy/VP_MailSinks.h"

#include "client/proxy/ProxyLog.h"

STDMETHODIMP VP_MailSinks::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid != IID_IUnknown) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = static_cast<IMailSink*>(this);
    // One fixed base is handed out, since each of the three interfaces has its own IUnknown and a
    // caller compares these pointers for identity.
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) VP_MailSinks::AddRef() {
    return m_cRef.fetch_add(1) + 1;
}

STDMETHODIMP_(ULONG) VP_MailSinks::Release() {
    // fetch_sub returns the value before the change: from 2 it leaves 1, the connection's own
    // hold.
    const ULONG count = m_cRef.fetch_sub(1) - 1;
    // The connection's own hold is never released: a holder released what it
    // did not hold. The object goes with its connection, not here.
    if (count == 0)
        ProxyLog("a mail sink was released more often than it was held");
    return count;
}

STDMETHODIMP VP_MailSinks::OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                                     DWORD dwSequence, DWORD, DWORD* pdwDisposition) {
    return m_Owner.OnCommand(pszLine, cbLine, dwCode, dwProtocol, dwSequence, pdwDisposition);
}

STDMETHODIMP VP_MailSinks::GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                                         ISequentialStream** ppOut) {
    return m_Owner.GetPartStream(pProvider, pPart, ppOut);
}

// The structure arrives by value and goes on by reference, so the owner may use it during the call
// but must not keep its address.
STDMETHODIMP VP_MailSinks::CreateStream(VPCREATESTREAM_PARAMS crsParam) {
    return m_Owner.CreateStream(crsParam);
}

STDMETHODIMP VP_MailSinks::WriteReady(VPWRITEREADY_PARAMS Params) {
    return m_Owner.WriteReady(Params);
}
