/*
 * Supplies the SMTP choices for the shared mail relay: EHLO and STARTTLS are answered here, and
 * each part of an outgoing message gets its own compression engine. GetPartStream records the
 * provider and asks SelectCompressor, which first releases the engine of the part before, so at
 * most one is held at a time. The engine reports back through the connection's sinks and must
 * therefore be released before the processor and the sinks go.
 */
#include "client/proxy/VP_SMTPConnection.h"

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/MailCommandTrace.h"
#include "runtime/CodecTable.h"
#include "runtime/GuidText.h"

#include <platform/kernel.h>
#include <platform/trace.h>

#include <new>

#include <vector>

VP_SMTPConnection::VP_SMTPConnection(VP_ConnectionManager* pMgr)
    : VP_MailProcessorConnection(pMgr, 2, CLSID_SMTPProcessor) {}

VP_SMTPConnection::~VP_SMTPConnection() {
    // The base destructor calls ReleaseObjects too, but by then the call reaches the base version,
    // which knows nothing of the engine.
    ReleaseEngine();
}

HRESULT VP_SMTPConnection::ReleaseObjects() {
    // The engine holds the sinks as its owner's callback.
    ReleaseEngine();
    return VP_MailProcessorConnection::ReleaseObjects();
}

void VP_SMTPConnection::ReleaseEngine() {
    if (m_pEngine) {
        // CleanUp comes before the reference is dropped, and the null afterwards makes a second
        // call harmless.
        m_pEngine->CleanUp();
        m_pEngine->Release();
        m_pEngine = nullptr;
    }
}

void VP_SMTPConnection::OnPrepare() {
    // Sending is what the user waits for.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}

DWORD VP_SMTPConnection::ChooseStreamMode(DWORD dwOffered) const {
    // The reverse of the POP3 preference: with both modes offered, delayed wins.
    return (dwOffered & VPSTREAM_MODE_DELAYED) ? VPSTREAM_MODE_DELAYED : VPSTREAM_MODE_DIRECT;
}

HRESULT VP_SMTPConnection::OnCommand(const char*, ULONG, DWORD dwCode, DWORD dwProtocol, DWORD dwSequence,
                                     DWORD* pdwDisposition) {
    TraceMailCommand(dwProtocol, dwSequence, dwCode);
    if (pdwDisposition)
        *pdwDisposition = VPMAIL_FORWARD;
    switch (dwCode) {
    case VPMAIL_CMD_EHLO:
        return AnswerLocally(kEHLOReply, pdwDisposition);
    case VPMAIL_CMD_STARTTLS:
        return AnswerLocally(kSTARTTLSReply, pdwDisposition);
    default:
        return S_OK;
    }
}

HRESULT VP_SMTPConnection::GetPartStream(IVP_StreamProvider* pProvider, VP_MAILPART* pPart,
                                         ISequentialStream** ppOut) {
    m_pStreamProvider = pProvider;
    if (ppOut)
        *ppOut = nullptr;
    if (!pProvider || !pPart || !ppOut)
        return E_FAIL;
    *ppOut = SelectCompressor(*pPart);
    return S_OK;
}

IVPEngine* VP_SMTPConnection::SelectCompressor(const VP_MAILPART& part) {
    // From here m_pEngine is null, so the test after the selection tells whether this part found
    // an engine.
    ReleaseEngine();
    m_clsidEngine = GUID_NULL;
    m_InitData = VPENGINE_INITDATA{};
    // The name is borrowed from the part, not copied.
    m_InitData.pszFileName = part.pszFileName;
    // Only engines that give back every byte: a picture sent as an attachment
    // must arrive as it was, not recompressed at a quality.
    EnsureCodecTable();
    // The vector must live until the selection is done, because pCandidates points into it.
    std::vector<CLSID> lossless = GetLosslessCodecs();
    CLSID* pCandidates = lossless.data();
    const DWORD nCandidates = static_cast<DWORD>(lossless.size());
    if (part.pszFileName)
        m_CodecAdapter.SelectEngineByExtension(&pCandidates, nCandidates, &m_clsidEngine, part.pszFileName,
                                               &m_InitData, &m_pEngine);
    else if (part.pszMimeType)
        m_CodecAdapter.SelectEngineByMimeType(&pCandidates, nCandidates, &m_clsidEngine, part.pszMimeType,
                                              &m_InitData, &m_pEngine);
    else
        m_CodecAdapter.SelectEngineByType(&pCandidates, nCandidates, &m_clsidEngine, 0, &m_InitData,
                                          &m_pEngine);
    // A null stream together with the S_OK of GetPartStream means the part is sent unchanged.
    if (!m_pEngine) {
        VX_TRACE(VxTraceMail, "smtp part %u: no engine, sent as it is", part.dwIndex);
        return nullptr;
    }
    // These fields are filled after the selection, which also receives m_InitData, and before Init
    // reads them.
    m_InitData.nQualityFactor = m_QF;
    m_InitData.pCompCtl = &m_Sinks;
    m_InitData.dwMode = VPENGINE_MODE_COMPRESS;
    m_InitData.dwFlags2 = 0;
    if (FAILED(m_pEngine->Init(&m_InitData, 0, nullptr))) {
        VX_TRACE(VxTraceMail, "smtp part %u: the engine failed to start, sent as it is", part.dwIndex);
        // An engine that failed to start is dropped now, so that m_pEngine is not left holding one
        // that cannot be used.
        ReleaseEngine();
        return nullptr;
    }
    VX_TRACE(VxTraceMail, "smtp part %u (%s): engine %s", part.dwIndex,
             part.pszMimeType ? part.pszMimeType : "no type", GuidToRegistryText(m_clsidEngine).GetString());
    // The pointer is lent: the connection keeps its reference until the next part or the clean-up.
    return m_pEngine;
}

VP_Connection* CreateSMTPConnection(VP_ConnectionManager* pMgr) {
    try {
        // Lack of memory gives null through nothrow; an exception from the constructor gives null
        // through the catch.
        return new (std::nothrow) VP_SMTPConnection(pMgr);
    } catch (...) {
        return nullptr;
    }
}
