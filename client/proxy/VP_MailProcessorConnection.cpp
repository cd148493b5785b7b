/*
 * Drives a mail processor plug-in as the relay between a mail client and the server channel.
 * Prepare creates the processor, gives it both ends and writes the opening command; after that a
 * client block enters through WriteCommand and a server block through WriteResponse, each followed
 * by a commit on the side it is bound for. The derived class stores m_pStreamProvider when a part
 * begins, and CreateStream and WriteReady depend on it. ReleaseObjects drops both pointers and may
 * be called again, as the destructor does.
 */
#include "client/proxy/VP_MailProcessorConnection.h"

#include "client/proxy/MailHostCommand.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "runtime/VPGetClassObject.h"
#include "runtime/WinErrorException.h"

#include <cstring>

VP_MailProcessorConnection::VP_MailProcessorConnection(VP_ConnectionManager* pMgr, int iServerIndex,
                                                       REFCLSID clsidProcessor)
    : VP_MailConnection(pMgr, iServerIndex), m_clsidProcessor(clsidProcessor) {}

VP_MailProcessorConnection::~VP_MailProcessorConnection() {
    // Before the base destroys the client socket that the processor holds.
    ReleaseObjects();
}

HRESULT VP_MailProcessorConnection::CreateObjects() {
    // The steps stop at the first failure. If a sink is refused, m_pProcessor stays set, and
    // ReleaseObjects gives it back later.
    HRESULT hr = VPGetClassObject(m_clsidProcessor, CLSCTX_INPROC_SERVER, nullptr, IID_IVP_MailStream,
                                  reinterpret_cast<void**>(&m_pProcessor));
    if (SUCCEEDED(hr))
        hr = m_pProcessor->SetMailSink(&m_Sinks);
    if (SUCCEEDED(hr))
        hr = m_pProcessor->SetMessageSink(&m_Sinks);
    return hr;
}

HRESULT VP_MailProcessorConnection::Prepare() {
    try {
        m_QF = static_cast<int>(m_pMgr->m_dwMailQF.load());
        // The processor must exist before OnPrepare and the attachments. A failed step throws, and
        // the catch below turns the exception back into an HRESULT for the caller.
        ThrowOnFailure(CreateObjects(), "CreateObjects()");
        OnPrepare();
        ThrowOnFailure(m_pProcessor->AttachCommandStream(m_pServerEndPoint),
                       "m_pProcessor->AttachCommandStream(m_pServerEndPoint)");
        ThrowOnFailure(m_pProcessor->AttachResponseStream(m_pClientSocket),
                       "m_pProcessor->AttachResponseStream(m_pClientSocket)");
        CString sCommand;
        const HRESULT hrHost = MakeMailHostCommand(m_iServerIndex, m_sTargetHost, m_dwTargetPort, sCommand);
        if (FAILED(hrHost)) {
            // The client would otherwise see its connection close unexplained.
            ReplyError(hrHost);
            return hrHost;
        }
        ULONG cbWritten = 0;
        return m_pProcessor->WriteCommand(sCommand.GetString(), static_cast<ULONG>(sCommand.GetLength()),
                                          &cbWritten);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

HRESULT VP_MailProcessorConnection::ProcessClientDataBlock(const BYTE* pData, DWORD cbData) {
    ULONG cbWritten = 0;
    const HRESULT hr = m_pProcessor->WriteCommand(reinterpret_cast<const char*>(pData), cbData, &cbWritten);
    // The commit runs even when the write failed, and the caller gets the result of the write.
    if (m_pServerEndPoint)
        m_pServerEndPoint->Commit();
    return hr;
}

HRESULT VP_MailProcessorConnection::ProcessServerDataBlock(const BYTE* pData, DWORD cbData) {
    ULONG cbWritten = 0;
    const HRESULT hr = m_pProcessor->WriteResponse(reinterpret_cast<const char*>(pData), cbData, &cbWritten);
    // Here a failed write skips the commit, and a failed commit becomes the result.
    if (SUCCEEDED(hr) && m_pClientSocket)
        return m_pClientSocket->Commit();
    return hr;
}

HRESULT VP_MailProcessorConnection::ReleaseObjects() {
    // This pointer is borrowed from the processor, so it is cleared without a Release, before its
    // owner goes.
    m_pStreamProvider = nullptr;
    if (m_pProcessor) {
        m_pProcessor->Release();
        m_pProcessor = nullptr;
    }
    return S_OK;
}

HRESULT VP_MailProcessorConnection::AnswerLocally(const char* pszReply, DWORD* pdwDisposition) {
    ULONG cbWritten = 0;
    // The length leaves out the terminating zero: "501 EHLO Not Supported\r\n" is written as 24
    // bytes.
    HRESULT hr = m_pProcessor->WriteResponse(pszReply, static_cast<ULONG>(std::strlen(pszReply)), &cbWritten);
    if (SUCCEEDED(hr))
        hr = m_pClientSocket->Commit();
    // The command counts as answered even if the write failed, which replaces the VPMAIL_FORWARD
    // that OnCommand set first.
    if (pdwDisposition)
        *pdwDisposition = VPMAIL_ANSWERED;
    return hr;
}

HRESULT VP_MailProcessorConnection::ProviderStream(ISequentialStream** ppStream) {
    // Null until GetPartStream has stored a provider, and again after ReleaseObjects.
    if (!m_pStreamProvider)
        return E_FAIL;
    try {
        return m_pStreamProvider->GetStream(ppStream);
    } catch (...) {
        return HResultFromCurrentException();
    }
}

HRESULT VP_MailProcessorConnection::CreateStream(const VPCREATESTREAM_PARAMS& params) {
    // The request must offer kind 1 and at least one of the two modes; otherwise it fails before
    // any output is touched.
    const DWORD dwModes = params.dwFlags & (VPSTREAM_MODE_DIRECT | VPSTREAM_MODE_DELAYED);
    if (!params.pdwMode || !params.pdwKind || !params.ppStream || !(params.dwFlags & VPSTREAM_KIND_1) ||
        !dwModes)
        return E_FAIL;
    if (params.ppBackupStream)
        *params.ppBackupStream = nullptr;
    *params.ppStream = nullptr;
    *params.pdwKind = 1;
    *params.pdwMode = ChooseStreamMode(params.dwFlags);
    return ProviderStream(params.ppStream);
}

HRESULT VP_MailProcessorConnection::WriteReady(const VPWRITEREADY_PARAMS& params) {
    // Without a place for the stream the call fails at once, and the close code in it is not
    // looked at.
    if (!params.ppStream)
        return E_FAIL;
    if (params.ppBackupStream)
        *params.ppBackupStream = nullptr;
    *params.ppStream = nullptr;
    // The engine tells that the server's side is over: the relay ends after
    // the event in hand.
    if (params.dwCode == 2)
        m_bServerClosed = TRUE;
    return ProviderStream(params.ppStream);
}
