/*
 * Runs one decoded part through a sink and gathers the output in memory. Transform gives the sink
 * a provider, gets an input stream back, writes the part to it in blocks and closes with an end
 * marker; whatever is written to the provider's own stream meanwhile collects in its buffer and
 * becomes the result. That buffer is shared by successive calls, so one exchange must finish
 * before the next begins.
 */
#include "plugins/mail/PartExchange.h"

#include <algorithm>

namespace vxmail {

namespace {

constexpr size_t kWriteBlock = 1 << 20;

template <class TInterface> HRESULT AnswerQuery(TInterface* self, REFIID iid, REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == iid) {
        *ppv = self;
        self->AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

} // namespace

// The provider keeps a reference to m_stream, which is declared first and so already exists here.
PartExchange::PartExchange(IUnknown& owner) : m_stream(owner), m_provider(owner, m_stream) {}

std::optional<std::string> PartExchange::Transform(IMessageSink* sink, const MimePart& part,
                                                   const std::string& decoded) {
    if (!sink)
        return std::nullopt;
    // A call that failed halfway may have left output behind, which would otherwise run into this
    // part's.
    m_stream.m_data.clear();
    VP_MAILPART description{part.mimeType.empty() ? nullptr : part.mimeType.c_str(),
                            part.fileName.empty() ? nullptr : part.fileName.c_str(), part.index};
    ISequentialStream* out = nullptr;
    if (FAILED(sink->GetPartStream(&m_provider, &description, &out)) || !out)
        return std::nullopt;
    // out is borrowed: it is neither kept nor released here.
    ULONG written = 0;
    for (size_t at = 0; at < decoded.size();) {
        // The cap keeps the size within ULONG: 2.5 MiB goes out as blocks of 1 MiB, 1 MiB and 0.5
        // MiB.
        const ULONG block = static_cast<ULONG>(std::min(kWriteBlock, decoded.size() - at));
        if (FAILED(out->Write(decoded.data() + at, block, &written)))
            return std::nullopt;
        at += block;
    }
    // The null write of zero bytes marks the end, so the output is judged only after it. An empty
    // part sends just this marker.
    if (FAILED(out->Write(nullptr, 0, &written)) || m_stream.m_data.empty())
        return std::nullopt;
    return std::move(m_stream.m_data);
}

STDMETHODIMP PartExchange::Stream::QueryInterface(REFIID riid, void** ppv) {
    return AnswerQuery<ISequentialStream>(this, IID_ISequentialStream, riid, ppv);
}

STDMETHODIMP PartExchange::Stream::Read(void*, ULONG, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    return E_NOTIMPL;
}

STDMETHODIMP PartExchange::Stream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv) // the end marker, or nothing
        return cb == 0 ? S_OK : E_POINTER;
    // An exception must not cross the COM call, so a failed allocation is reported as an HRESULT.
    try {
        m_data.append(static_cast<const char*>(pv), cb);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

STDMETHODIMP PartExchange::Provider::QueryInterface(REFIID riid, void** ppv) {
    return AnswerQuery<IVP_StreamProvider>(this, IID_IVP_StreamProvider, riid, ppv);
}

STDMETHODIMP PartExchange::Provider::GetStream(ISequentialStream** ppStream) {
    if (!ppStream)
        return E_POINTER;
    *ppStream = &m_stream; // borrowed, as the codec adapter and the engines expect
    return S_OK;
}

} // namespace vxmail
