/*
 * Supplies the POP3 choices for the shared mail relay: commands are forwarded except STLS, and the
 * parts of fetched mail are written into the codec adapter.
 */
#include "client/proxy/VP_POP3Connection.h"

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/MailCommandTrace.h"

#include <new>

VP_POP3Connection::VP_POP3Connection(VP_ConnectionManager* pMgr)
    : VP_MailProcessorConnection(pMgr, 1, CLSID_POP3Processor) {}

DWORD VP_POP3Connection::ChooseStreamMode(DWORD dwOffered) const {
    // With both modes offered, direct wins; delayed is the answer when direct is missing.
    return (dwOffered & VPSTREAM_MODE_DIRECT) ? VPSTREAM_MODE_DIRECT : VPSTREAM_MODE_DELAYED;
}

HRESULT VP_POP3Connection::OnCommand(const char*, ULONG, DWORD dwCode, DWORD dwProtocol, DWORD dwSequence,
                                     DWORD* pdwDisposition) {
    TraceMailCommand(dwProtocol, dwSequence, dwCode);
    if (pdwDisposition)
        *pdwDisposition = VPMAIL_FORWARD;
    // AnswerLocally overwrites the forward disposition set above, so the refused command does not
    // go on to the server.
    return dwCode == VPMAIL_CMD_STLS ? AnswerLocally(kSTLSReply, pdwDisposition) : S_OK;
}

HRESULT VP_POP3Connection::GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                                         ISequentialStream** ppOut) {
    // Stored before the checks, so a null provider also clears the one of the previous part.
    m_pStreamProvider = pProvider;
    if (ppOut)
        *ppOut = nullptr;
    if (!pProvider || !pPart || !ppOut)
        return E_FAIL;
    // Compressed parts are decoded; any other passes unchanged.
    m_CodecAdapter.Reset();
    // The adapter is one member reused for each part, so it is reset first and then given the
    // sinks again.
    m_CodecAdapter.SetCompCtl(&m_Sinks);
    *ppOut = &m_CodecAdapter;
    return S_OK;
}

VP_Connection* CreatePOP3Connection(VP_ConnectionManager* pMgr) {
    try {
        return new (std::nothrow) VP_POP3Connection(pMgr);
    } catch (...) {
        return nullptr;
    }
}
