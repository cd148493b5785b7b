#pragma once

// VP_HTTP_ClientTunnel: the HTTP message processor. It parses one HTTP
// message written to it in blocks of any size, lets its user read and change
// the header through the field object, writes the header (FlushHeader) and
// the body (FlushRemainder, then every later Write) to the streams it is
// given. The body leaves without its chunked coding, unless the header went
// out first without a new Content-Length: then it is chunked anew.
//
// Streams and the sink handed to it are borrowed: their owners keep them
// alive while the processor may use them. One thread at a time drives it;
// the sink and the target streams may call FlushHeader, GetField and the
// field object's setters from inside Write and FlushRemainder.

#include "interfaces/IVPProcessorStream.h"
#include "plugins/http/HeaderReader.h"
#include "plugins/http/MessageHeader.h"

#include <atomic>

namespace vxhttp {

class ClientTunnel final : public IVP_ProcessorStream {
public:
    ClientTunnel() = default;
    ClientTunnel(const ClientTunnel&) = delete;
    ClientTunnel& operator=(const ClientTunnel&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Read(void*, ULONG, ULONG* pcbRead) override;
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
    STDMETHODIMP CopyTo(ISequentialStream*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutStream(ISequentialStream*) override { return E_NOTIMPL; }
    STDMETHODIMP GetAction(int* pAction) override;
    STDMETHODIMP GetField(IVP_FieldBase** ppField) override;
    STDMETHODIMP Reset() override { return E_NOTIMPL; }
    STDMETHODIMP Unused1() override { return E_NOTIMPL; }
    STDMETHODIMP Advice(IProcessorSink* pSink, DWORD dwCookie) override;
    STDMETHODIMP FlushHeader(ISequentialStream* pStream) override;
    STDMETHODIMP FlushRemainder(ISequentialStream* pStream) override;
    STDMETHODIMP Unused2() override { return E_NOTIMPL; }
    STDMETHODIMP Unused3() override { return E_NOTIMPL; }

private:
    ~ClientTunnel() = default;

    HRESULT Consume(std::span<const uint8_t> input);
    HRESULT ReadHeader(std::span<const uint8_t>& input);
    HRESULT End();
    // Hands decoded body bytes and the bytes after the message to the
    // target, or keeps them until there is one.
    HRESULT Deliver(std::string body, bool bCompleted, std::span<const uint8_t> after);
    HRESULT Send(const std::string& bytes);
    HRESULT Fail(HRESULT hr);
    void AppendBody(std::string& out, const std::string& body) const;

    std::atomic<ULONG> m_refs{1};
    HeaderReader m_reader;
    MessageHeader m_header;
    BodyDecoder m_body;
    IProcessorSink* m_sink = nullptr;
    DWORD m_cookie = 0;
    ISequentialStream* m_target = nullptr;
    std::string m_pendingBody;  // decoded body not yet delivered
    std::string m_pendingAfter; // bytes after the message not yet delivered
    HRESULT m_failure = S_OK;
    bool m_headerComplete = false;
    bool m_messageComplete = false;
    bool m_headerReported = false; // a Write ended with the header complete and the body not
    bool m_endReceived = false;
    bool m_endForwarded = false;
    bool m_lastChunkSent = false;
    bool m_headerFlushed = false;
    bool m_rechunk = false;
    bool m_busy = false; // inside Write or FlushRemainder
};

} // namespace vxhttp
