/*
 * Plays the owner's answers and keeps a record of what the sinks are handed, so that a test can
 * compare it afterwards. Commands are forwarded, except an EHLO while a processor is set. A part's
 * stream gathers its writes until a null one, then transforms the whole and passes the result to
 * the provider's stream.
 */
#include "plugins/mail/tests/MailTestDoubles.h"

namespace vxmail::test {

namespace {

std::string TextOrNull(const char* text) {
    return text ? text : "(null)";
}

} // namespace

STDMETHODIMP SystemMailSink::OnCommand(const char* pszLine, ULONG cbLine, DWORD dwCode, DWORD dwProtocol,
                                       DWORD dwSequence, DWORD, DWORD* pdwDisposition) {
    // The line is copied by its length, so it needs no terminating zero.
    commands.push_back({std::string(pszLine, cbLine), dwCode, dwProtocol, dwSequence});
    *pdwDisposition = VPMAIL_FORWARD;
    if (dwCode == VPMAIL_CMD_EHLO && processor) {
        static const char kReply[] = "501 EHLO Not Supported\r\n";
        ULONG written = 0;
        processor->WriteResponse(kReply, sizeof kReply - 1, &written);
        *pdwDisposition = VPMAIL_ANSWERED;
    }
    return S_OK;
}

STDMETHODIMP TransformingMessageSink::GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                                                    ISequentialStream** ppOut) {
    if (!pProvider || !pPart || !ppOut)
        return E_FAIL;
    parts.push_back({TextOrNull(pPart->pszMimeType), TextOrNull(pPart->pszFileName), pPart->dwIndex});
    *ppOut = nullptr;
    if (transform) {
        // One m_stream serves all parts, so a part must be finished before the next is requested;
        // clear() drops what the last one left.
        m_stream.owner = this;
        m_stream.provider = pProvider;
        m_stream.data.clear();
        *ppOut = &m_stream;
    }
    return S_OK;
}

STDMETHODIMP TransformingMessageSink::PartStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    if (pcbWritten)
        *pcbWritten = cb;
    if (pv) {
        data.append(static_cast<const char*>(pv), cb);
        return S_OK;
    }
    ISequentialStream* out = nullptr;
    if (FAILED(provider->GetStream(&out)) || !out)
        return E_FAIL;
    const std::string result = owner->transform(data);
    ULONG written = 0;
    out->Write(result.data(), static_cast<ULONG>(result.size()), &written);
    return out->Write(nullptr, 0, &written);
}

} // namespace vxmail::test
