/*
 * Drives one HTTP message from written blocks to the streams its user supplies. Write passes bytes
 * to the header reader until the header is complete, then to the body decoder, and Deliver sends
 * the decoded body and any bytes after the message to the target, or stores them until
 * FlushRemainder names one. FlushHeader decides whether the body leaves chunked, so it has to come
 * before FlushRemainder when the chunked framing is to be kept. A failure recorded by Fail answers
 * every later Write and FlushRemainder.
 */
#include "plugins/http/ClientTunnel.h"

#include "plugins/http/HttpErrors.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vxhttp {

namespace {

constexpr char kLastChunk[] = "0\r\n\r\n";
// Target writes are cut to what a ULONG count holds.
constexpr size_t kMaxSend = 1u << 30;

// Marks the processor busy while it hands bytes to the target, whose
// callbacks must not feed it again.
class BusyScope {
public:
    // The flag is cleared on every way out of the scope, early returns included.
    explicit BusyScope(bool& bBusy) : m_busy(bBusy) { m_busy = true; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ~BusyScope() { m_busy = false; }

private:
    bool& m_busy;
};

} // namespace

STDMETHODIMP ClientTunnel::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IVP_ProcessorStream) {
        *ppv = static_cast<IVP_ProcessorStream*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) ClientTunnel::AddRef() {
    return ++m_refs;
}

// The count starts at 1 for the creator, and the private destructor leaves this as the way to
// destroy the object.
STDMETHODIMP_(ULONG) ClientTunnel::Release() {
    const ULONG count = --m_refs;
    if (count == 0)
        delete this;
    return count;
}

STDMETHODIMP ClientTunnel::Read(void*, ULONG, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    return E_NOTIMPL;
}

// A null pointer with a zero count is the end marker, while a real pointer with a zero count does
// nothing. On failure the written count stays 0, even if part of the block was used.
STDMETHODIMP ClientTunnel::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb != 0)
        return E_POINTER;
    if (pv && cb == 0)
        return S_OK;
    if (m_busy)
        return E_UNEXPECTED;
    if (FAILED(m_failure))
        return m_failure;
    BusyScope busy(m_busy);
    if (!pv)
        return End();
    if (m_endReceived)
        return E_UNEXPECTED;
    const HRESULT hr = Consume({static_cast<const uint8_t*>(pv), cb});
    if (FAILED(hr))
        return Fail(hr);
    // Set only after the whole block is handled, so GetAction can tell a message that came in one
    // Write from one whose header was there earlier.
    if (m_headerComplete && !m_messageComplete)
        m_headerReported = true;
    if (pcbWritten)
        *pcbWritten = cb;
    return hr;
}

// One block may hold the end of the header, the body and bytes after it. ReadHeader advances input
// past the header, the decoder takes its part, and the rest goes on unchanged; once the message is
// complete, that is the whole block.
HRESULT ClientTunnel::Consume(std::span<const uint8_t> input) {
    if (!m_headerComplete) {
        if (HRESULT hr = ReadHeader(input); FAILED(hr) || !m_headerComplete)
            return hr;
    }
    std::string body;
    size_t used = 0;
    bool bCompleted = false;
    if (!m_messageComplete) {
        if (HRESULT hr = m_body.Feed(input, body, used); FAILED(hr))
            return hr;
        bCompleted = m_messageComplete = m_body.Done();
    }
    return Deliver(std::move(body), bCompleted, input.subspan(used));
}

HRESULT ClientTunnel::ReadHeader(std::span<const uint8_t>& input) {
    while (!m_headerComplete && !input.empty()) {
        size_t used = 0;
        const HRESULT hr = m_reader.Feed(input, used);
        // The reader stops right after the blank line, so what remains is either body or, after an
        // interim response, the next header.
        input = input.subspan(used);
        if (FAILED(hr))
            return hr;
        if (!m_reader.Complete())
            break;
        if (HRESULT hrParse = m_header.Parse(m_reader.TakeLines()); FAILED(hrParse))
            return hrParse;
        // An interim response (100 Continue) is dropped; the final one follows.
        if (m_header.IsInterim())
            continue;
        m_body.Start(m_header.Body(), m_header.BodyLength());
        // The sink's replacements are made before m_headerComplete is set, while GetAction still
        // answers 0.
        m_header.Report(m_sink, m_cookie);
        m_headerComplete = true;
        // A message without a body is complete here, before any body byte is asked for.
        m_messageComplete = m_body.Done();
    }
    return S_OK;
}

// Handles the end marker once; repeating it after success is harmless. A body cut short still
// forwards the end to the target, but its own error takes precedence over the target's.
HRESULT ClientTunnel::End() {
    if (m_endReceived)
        return S_OK;
    m_endReceived = true;
    if (!m_headerComplete)
        return Fail(VXHTTP_E_BADBODY);
    HRESULT hr = S_OK;
    if (!m_messageComplete) {
        // Only a body that ends with the connection may end here.
        if (m_body.Kind() == BodyKind::Close)
            m_messageComplete = true;
        else
            hr = VXHTTP_E_BADBODY;
    }
    if (m_target) {
        // Set before the call, so a later FlushRemainder does not send the end a second time.
        m_endForwarded = true;
        ULONG written = 0;
        const HRESULT hrEnd = m_target->Write(nullptr, 0, &written);
        if (SUCCEEDED(hr))
            hr = hrEnd;
    }
    return FAILED(hr) ? Fail(hr) : hr;
}

// When chunking anew, each call makes one chunk: 26 bytes go out as "1a", a line end, the bytes
// and a line end. An empty body must write nothing, because a chunk of size zero would end the
// body.
void ClientTunnel::AppendBody(std::string& out, const std::string& body) const {
    if (body.empty())
        return;
    if (!m_rechunk) {
        out += body;
        return;
    }
    char size[20];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    out += size;
    out += body;
    out += "\r\n";
}

HRESULT ClientTunnel::Deliver(std::string body, bool bCompleted, std::span<const uint8_t> after) {
    if (!m_target) {
        m_pendingBody += body;
        m_pendingAfter.append(reinterpret_cast<const char*>(after.data()), after.size());
        return S_OK;
    }
    std::string out;
    AppendBody(out, body);
    // The exchange runs only when the other two conditions hold, so the flag records a last chunk
    // really added. It precedes the bytes after the message, which are not part of the body.
    if (bCompleted && m_rechunk && !std::exchange(m_lastChunkSent, true))
        out += kLastChunk;
    out.append(reinterpret_cast<const char*>(after.data()), after.size());
    return Send(out);
}

// Empty text makes no call at all, so it can't be taken for the end marker. A string of 2.5 GiB
// would go out in three writes, and the first failure stops the loop.
HRESULT ClientTunnel::Send(const std::string& bytes) {
    HRESULT hr = S_OK;
    for (size_t at = 0; at < bytes.size() && SUCCEEDED(hr);) {
        const size_t n = std::min(bytes.size() - at, kMaxSend);
        ULONG written = 0;
        hr = m_target->Write(bytes.data() + at, static_cast<ULONG>(n), &written);
        at += n;
    }
    return FAILED(hr) ? Fail(hr) : hr;
}

HRESULT ClientTunnel::Fail(HRESULT hr) {
    m_failure = hr;
    return hr;
}

// 0 means the header is incomplete and 2 that the body is. A complete message gives 4 if some
// Write ended between header and body end, and 3 if not.
STDMETHODIMP ClientTunnel::GetAction(int* pAction) {
    if (!pAction)
        return E_POINTER;
    if (!m_headerComplete)
        *pAction = 0;
    else if (!m_messageComplete)
        *pAction = 2;
    else
        *pAction = m_headerReported ? 4 : 3;
    return S_OK;
}

// The field object is a member, so the pointer is good only while the processor lives.
STDMETHODIMP ClientTunnel::GetField(IVP_FieldBase** ppField) {
    if (!ppField)
        return E_POINTER;
    *ppField = &m_header;
    return S_OK;
}

STDMETHODIMP ClientTunnel::Advice(IProcessorSink* pSink, DWORD dwCookie) {
    m_sink = pSink;
    m_cookie = dwCookie;
    return S_OK;
}

// Does not test m_busy, because callbacks may ask for the header from inside Write. The flag is
// set before the stream is called, so a nested call cannot write the header twice.
STDMETHODIMP ClientTunnel::FlushHeader(ISequentialStream* pStream) {
    if (!pStream)
        return E_POINTER;
    if (!m_headerComplete)
        return E_UNEXPECTED;
    // The header goes out once; a later call (another callback asking for
    // it) writes nothing.
    if (std::exchange(m_headerFlushed, true))
        return S_OK;
    // A header that goes out before the body keeps a chunked body chunked,
    // so that the receiver can tell where it ends (a request body cannot end
    // with the connection, a response may be followed by the next one). Once
    // the body has started to leave decoded, it stays decoded.
    m_rechunk = m_header.KeepsChunked() && !m_target;
    const std::string text = m_header.Text(m_rechunk);
    ULONG written = 0;
    return pStream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
}

STDMETHODIMP ClientTunnel::FlushRemainder(ISequentialStream* pStream) {
    if (!pStream)
        return E_POINTER;
    if (FAILED(m_failure))
        return m_failure;
    if (!m_headerComplete || m_busy)
        return E_UNEXPECTED;
    BusyScope busy(m_busy);
    // Kept for later Writes, which from now on send directly instead of storing.
    m_target = pStream;
    std::string out;
    // Taking the stored bytes leaves the members empty, so another call does not deliver them
    // again.
    AppendBody(out, std::exchange(m_pendingBody, {}));
    if (m_messageComplete && m_rechunk && !std::exchange(m_lastChunkSent, true))
        out += kLastChunk;
    out += std::exchange(m_pendingAfter, {});
    HRESULT hr = Send(out);
    // An end marker that came before there was a target is forwarded now, after the stored bytes.
    if (SUCCEEDED(hr) && m_endReceived && !std::exchange(m_endForwarded, true)) {
        ULONG written = 0;
        if (const HRESULT hrEnd = m_target->Write(nullptr, 0, &written); FAILED(hrEnd))
            hr = Fail(hrEnd);
    }
    return hr;
}

} // namespace vxhttp
