#pragma once

// The sink object of a mail connection: the three interfaces through which
// the mail processor (IMailSink: each client command; IMessageSink: each
// message part) and the codec engines and adapter (ICompCtl: their output
// streams) consult the connection. The three share one reference count,
// which starts at 1 (the connection's own hold), and QueryInterface answers
// IID_IUnknown only.
//
// The object is a member of its connection, which outlives every call made
// through it: the connection releases the processor (and with it the
// processor's references) before it goes. The count is not what keeps it
// alive; it shows whether the holders' references are balanced.

#include "interfaces/ICompCtl.h"
#include "interfaces/IVPMailStream.h"

#include <atomic>

// What the connection answers through its sinks; the calls of the
// interfaces, with the same arguments.
class IMailSinkOwner {
public:
    virtual HRESULT OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                              DWORD dwSequence, DWORD* pdwDisposition) = 0;
    virtual HRESULT GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                                  ISequentialStream** ppOut) = 0;
    virtual HRESULT CreateStream(const VPCREATESTREAM_PARAMS& params) = 0;
    virtual HRESULT WriteReady(const VPWRITEREADY_PARAMS& params) = 0;

protected:
    ~IMailSinkOwner() = default;
};

class VP_MailSinks final : public IMailSink, public IMessageSink, public ICompCtl {
public:
    explicit VP_MailSinks(IMailSinkOwner& owner) : m_Owner(owner) {}
    VP_MailSinks(const VP_MailSinks&) = delete;
    VP_MailSinks& operator=(const VP_MailSinks&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                           DWORD dwSequence, DWORD dwReserved, DWORD* pdwDisposition) override;
    STDMETHODIMP GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                               ISequentialStream** ppOut) override;
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crsParam) override;
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS Params) override;

    // The references held: 1 when only the connection holds the object.
    ULONG References() const { return m_cRef.load(); }

private:
    IMailSinkOwner& m_Owner;
    std::atomic<ULONG> m_cRef{1};
};
