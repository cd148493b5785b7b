#include "client/proxy/VP_HTTPConnection.h"

#include "client/proxy/ConnectionFactories.h"
#include "client/proxy/ExpectContinue.h"
#include "client/proxy/HTTPErrorMessage.h"
#include "client/proxy/ResponseHead.h"
#include "client/proxy/StatusNotice.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "comm/VPHTTPErrorReporter.h"
#include "runtime/CodecTable.h"
#include "runtime/ContentTypeCode.h"
#include "runtime/StreamCopy.h"
#include "runtime/VPGetClassObject.h"
#include "runtime/WinErrorException.h"

#include <new>
#include <string>
#include <vector>

namespace {

// Header actions of the processors.
constexpr int kHeadComplete = 2;
constexpr int kMessageComplete = 3;
constexpr int kBodyComplete = 4;

BOOL EndsMessage(int nAction) {
    return nAction == kMessageComplete || nAction == kBodyComplete;
}

BOOL CompletesHead(int nAction) {
    return nAction == kHeadComplete || nAction == kMessageComplete;
}

// Feeds bytes to a processor; its header action after them. A failure
// throws with the texts of the two calls.
int Feed(IVP_ProcessorStream* pProcessor, const BYTE* pData, DWORD cbData, const char* pszWrite,
         const char* pszGetAction) {
    ULONG cbWritten = 0;
    ThrowOnFailure(pProcessor->Write(pData, cbData, &cbWritten), pszWrite);
    int nAction = 0;
    ThrowOnFailure(pProcessor->GetAction(&nAction), pszGetAction);
    return nAction;
}

// The type codes whose bodies go through the decoder only with a known
// length: text and octet-stream may come without one from anywhere.
BOOL NeedsLengthToDecode(int nType) {
    return nType == 7 || nType == 13;
}

// The name the settings give, or the address it resolved to: never a reverse
// look-up, which could hold the error page up for as long as a resolver
// waits.
CString ServerNameText(const CSocketAddress& server) {
    if (!server.GetHostNameText().IsEmpty())
        return server.GetHostNameText();
    CString sAddress;
    server.GetAddrString(sAddress);
    return sAddress;
}

} // namespace

VP_Connection* CreateHTTPConnection(VP_ConnectionManager* pMgr) {
    try {
        return new (std::nothrow) VP_HTTPConnection(pMgr);
    } catch (...) {
        return nullptr;
    }
}

VP_HTTPConnection::VP_HTTPConnection(VP_ConnectionManager* pMgr) : VP_MailConnection(pMgr, 0) {}

VP_HTTPConnection::~VP_HTTPConnection() {
    if (m_pCompressor)
        m_pCompressor->Release();
    if (m_pRequestProcessor)
        m_pRequestProcessor->Release();
    if (m_pResponseProcessor)
        m_pResponseProcessor->Release();
}

HRESULT VP_HTTPConnection::Prepare() {
    m_QF = static_cast<int>(m_pMgr->m_dwHTTPQF.load());
    m_BrowserStream.SetSocket(m_pClientSocket);
    const HRESULT hr = CreateObjects();
    // Without its processors the connection cannot serve: the browser is
    // told so rather than left with an empty answer.
    if (FAILED(hr))
        WriteErrorPage(hr, HTTPErrorMessage(hr));
    return hr;
}

HRESULT VP_HTTPConnection::CreateObjects() {
    try {
        ThrowOnFailure(VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, nullptr,
                                        IID_IVP_ProcessorStream,
                                        reinterpret_cast<void**>(&m_pRequestProcessor)),
                       "VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, NULL, "
                       "IID_IVP_ProcessorStream, (void **)&m_pRequestProcessor)");
        ThrowOnFailure(VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, nullptr,
                                        IID_IVP_ProcessorStream,
                                        reinterpret_cast<void**>(&m_pResponseProcessor)),
                       "VPGetClassObject(CLSID_VP_HTTP_ClientTunnel, CLSCTX_INPROC_SERVER, NULL, "
                       "IID_IVP_ProcessorStream, (void **)&m_pResponseProcessor)");
        ThrowOnFailure(
            m_pResponseProcessor->Advice(static_cast<IProcessorSink*>(this), VP_HTTPCONNECTION_RESPONSE),
            "m_pResponseProcessor->Advice((IProcessorSink*) this, VP_HTTPCONNECTION_RESPONSE)");
        ThrowOnFailure(m_pResponseProcessor->GetField(&m_pResponseField),
                       "m_pResponseProcessor->GetField(&m_pResponseField)");
        ThrowOnFailure(m_pRequestProcessor->GetField(&m_pRequestField),
                       "m_pRequestProcessor->GetField(&m_pRequestField)");
        ThrowOnFailure(m_pRequestField->SetQualityFactor(static_cast<double>(m_QF)),
                       "m_pRequestField->SetQualityFactor((double)m_QF)");
        ThrowOnFailure(m_pRequestField->SetUserID(m_pMgr->m_sUserName.Get()),
                       "m_pRequestField->SetUserID(m_pMgr->m_sUserName)");
    } catch (...) {
        return HResultFromCurrentException();
    }
    return S_OK;
}

HRESULT VP_HTTPConnection::ReleaseObjects() {
    return S_OK;
}

// --- The request ---------------------------------------------------------

HRESULT VP_HTTPConnection::ProcessClientDataBlock(const BYTE* pData, DWORD cbData) {
    // One request per browser connection: what comes after it has nowhere
    // to go (the response says the connection closes).
    if (m_bRequestComplete)
        return S_OK;
    const BOOL bHeadPending = m_nRequestState == 0;
    try {
        const int nAction =
            Feed(m_pRequestProcessor, pData, cbData, "m_pRequestProcessor->Write(pData, cb, &nWritten)",
                 "m_pRequestProcessor->GetAction(&action)");
        if (CompletesHead(nAction) && !CompletesHead(m_nRequestState)) {
            m_nRequestState = nAction;
            if (nAction == kHeadComplete)
                AnswerContinue();
            SendRequestHead(nAction);
        } else if (EndsMessage(nAction) && m_nRequestState == kHeadComplete) {
            // The processor says 4 for a body that ends after its head came.
            ULONG cbEnd = 0;
            ThrowOnFailure(m_pRequestProcessor->Write(nullptr, 0, &cbEnd),
                           "m_pRequestProcessor->Write(NULL, 0)");
        }
        if (EndsMessage(nAction))
            m_bRequestComplete = TRUE;
        return m_pServerEndPoint->Commit();
    } catch (...) {
        const HRESULT hr = HResultFromCurrentException();
        // Before its head was whole, a failure is the browser's request.
        FailResponse(hr, bHeadPending ? VP_BAD_REQUEST_MESSAGE : HTTPErrorMessage(hr));
        return hr;
    }
}

void VP_HTTPConnection::SendRequestHead(int nAction) {
    const ULONGLONG cbLimit = RequestBodyLimit();
    const BOOL bHasBody =
        nAction == kHeadComplete || (cbLimit != CRequestBodyStream::kUnbounded && cbLimit > 0);
    if (!SelectCompressor(bHasBody)) {
        ThrowOnFailure(m_pRequestProcessor->FlushHeader(m_pServerEndPoint),
                       "m_pRequestProcessor->FlushHeader(m_pServerEndPoint)");
        m_RequestBody.SetTarget(m_pServerEndPoint, cbLimit, FALSE);
        ThrowOnFailure(m_pRequestProcessor->FlushRemainder(&m_RequestBody),
                       "m_pRequestProcessor->FlushRemainder(m_pServerEndPoint)");
        return;
    }
    // The head waits until the compressor knows its output's size
    // (CreateStream and WriteReady, type 1).
    m_CompressorInitData.nQualityFactor = m_QF;
    m_CompressorInitData.dwMode = VPENGINE_MODE_COMPRESS;
    m_CompressorInitData.dwFlags2 = 0;
    m_CompressorInitData.pCompCtl = static_cast<ICompCtl*>(this);
    ThrowOnFailure(m_pCompressor->Init(&m_CompressorInitData, 0, nullptr),
                   "m_pCompressor->Init(&m_CompressorInitData, 0, NULL)");
    m_RequestBody.SetTarget(m_pCompressor, cbLimit, TRUE);
    ThrowOnFailure(m_pRequestProcessor->FlushRemainder(&m_RequestBody),
                   "m_pRequestProcessor->FlushRemainder(m_pCompressor)");
    if (nAction == kMessageComplete) {
        ULONG cbEnd = 0;
        ThrowOnFailure(m_pRequestProcessor->Write(nullptr, 0, &cbEnd), "m_pRequestProcessor->Write(NULL, 0)");
    }
}

BOOL VP_HTTPConnection::SelectCompressor(BOOL bHasBody) {
    LPCSTR pszType = nullptr;
    if (!bHasBody || !m_pRequestField || m_pRequestField->GetContentType(&pszType) != S_OK || !pszType)
        return FALSE;
    const int nType = GetContentTypeCode(pszType);
    if (nType == 0)
        return FALSE;
    // Only lossless engines: the origin must get the very bytes uploaded.
    std::vector<CLSID> lossless = GetLosslessCodecs();
    CLSID* pLossless = lossless.data();
    m_CompressorInitData = VPENGINE_INITDATA{};
    const HRESULT hr = m_CompressorAdapter.SelectEngineByType(&pLossless, static_cast<DWORD>(lossless.size()),
                                                              &m_clsidCompressor, nType,
                                                              &m_CompressorInitData, &m_pCompressor);
    // A selection may succeed (S_FALSE) without an engine.
    return SUCCEEDED(hr) && m_pCompressor;
}

ULONGLONG VP_HTTPConnection::RequestBodyLimit() {
    int nLength = 0;
    if (m_pRequestField && m_pRequestField->GetContentLength(&nLength) == S_OK && nLength >= 0)
        return static_cast<ULONGLONG>(nLength);
    return CRequestBodyStream::kUnbounded;
}

void VP_HTTPConnection::AnswerContinue() {
    if (!WantsContinue(m_pRequestField))
        return;
    // Not counted as the response: a failure after it still gets the page.
    ULONG cbWritten = 0;
    ThrowOnFailure(
        WriteWhole(m_pClientSocket, VP_CONTINUE_RESPONSE, sizeof VP_CONTINUE_RESPONSE - 1, &cbWritten),
        "m_pClientSocket->Write(100 Continue)");
    ThrowOnFailure(m_pClientSocket->Commit(), "m_pClientSocket->Commit()");
}

// --- The response --------------------------------------------------------

HRESULT VP_HTTPConnection::ProcessServerDataBlock(const BYTE* pData, DWORD cbData) {
    if (!pData || cbData == 0)
        return E_FAIL;
    // Nothing after the response is the browser's.
    if (m_bResponseEnded)
        return S_OK;
    try {
        const int nAction =
            Feed(m_pResponseProcessor, pData, cbData, "m_pResponseProcessor->Write(pData, cb, &nWritten)",
                 "m_pResponseProcessor->GetAction(&action)");
        if (CompletesHead(nAction) && m_nResponseState == 0) {
            m_nResponseState = nAction;
            StartResponseBody();
        }
        if (EndsMessage(nAction))
            EndResponse();
        ThrowOnFailure(m_pClientSocket->Commit(), "m_pClientSocket->Commit()");
    } catch (...) {
        const HRESULT hr = HResultFromCurrentException();
        FailResponse(hr, HTTPErrorMessage(hr));
        return hr;
    }
    return S_OK;
}

// The head is whole: the body goes to the browser through the decoder, or
// as it is when its type says it cannot be compressed.
void VP_HTTPConnection::StartResponseBody() {
    m_CompressorAdapter.Reset();
    BOOL bDecode = TRUE;
    LPCSTR pszType = nullptr;
    if (m_pResponseField->GetContentType(&pszType) == S_OK && pszType) {
        const int nType = GetContentTypeCode(pszType);
        if (nType == 0) {
            if (m_bContentLengthKnown)
                m_pResponseField->SetContentLength(m_nContentLength);
            bDecode = FALSE;
        } else if (NeedsLengthToDecode(nType)) {
            bDecode = m_bContentLengthKnown;
        }
    }
    if (bDecode) {
        ThrowOnFailure(m_CompressorAdapter.SetCompCtl(static_cast<ICompCtl*>(this)),
                       "m_CompressorAdapter.SetCompCtl(this)");
        ThrowOnFailure(m_CompressorAdapter.SetOutStream(&m_BrowserStream),
                       "m_CompressorAdapter.SetOutStream(m_pClientSocket)");
        ThrowOnFailure(m_pResponseProcessor->FlushRemainder(&m_CompressorAdapter),
                       "m_pResponseProcessor->FlushRemainder(&m_CompressorAdapter)");
    } else {
        FlushResponseHead();
        ThrowOnFailure(m_pResponseProcessor->FlushRemainder(&m_BrowserStream),
                       "m_pResponseProcessor->FlushRemainder(m_pClientSocket)");
    }
}

// The response is whole: its end goes through the processor to the decoder,
// which delivers what it held; then the relay ends.
void VP_HTTPConnection::EndResponse() {
    m_bResponseEnded = TRUE;
    m_bServerClosed = TRUE;
    ULONG cbWritten = 0;
    ThrowOnFailure(m_pResponseProcessor->Write(nullptr, 0, &cbWritten),
                   "m_pResponseProcessor->Write(NULL, 0, &nWritten)");
}

void VP_HTTPConnection::FlushResponseHead() {
    CHeadCapture head;
    ThrowOnFailure(m_pResponseProcessor->FlushHeader(&head),
                   "m_pResponseProcessor->FlushHeader(m_pClientSocket)");
    // The processor writes its head once; a second call gives nothing.
    if (head.Text().empty())
        return;
    const std::string text = BrowserHead(head.Text(), m_sDecodedType);
    ThrowOnFailure(WriteWhole(&m_BrowserStream, text.data(), static_cast<ULONG>(text.size())),
                   "m_pClientSocket->Write(head)");
}

void VP_HTTPConnection::OnServerEndPointClosed() {
    if (m_bResponseEnded) {
        // The browser has its whole answer: an orderly end, whatever came after.
        m_bServerFailed = FALSE;
        return;
    }
    try {
        // A link that ended (or a channel overrun) leaves the body short,
        // whatever the processor would make of its end.
        ThrowOnFailure(m_pServerEndPoint->GetCloseResult(), "m_pServerEndPoint->GetCloseResult()");
        if (m_nResponseState == 0)
            throw new CWinErrorException(VP_E_HTTP_NO_RESPONSE, "the channel ended before the response head");
        // A body that ends with the channel is whole now; any other that
        // did not end yet was cut short, and the processor says so.
        EndResponse();
        ThrowOnFailure(m_pClientSocket->Commit(), "m_pClientSocket->Commit()");
    } catch (...) {
        const HRESULT hr = HResultFromCurrentException();
        FailResponse(hr, HTTPErrorMessage(hr));
    }
}

DWORD VP_HTTPConnection::HalfCloseWait() {
    return m_bRequestComplete ? VP_MailConnection::HalfCloseWait() : 0;
}

// --- Failures ------------------------------------------------------------

void VP_HTTPConnection::FailResponse(HRESULT hr, const char* pszMessage) {
    m_bResponseEnded = TRUE;
    m_bServerClosed = TRUE;
    if (!m_pClientSocket || !m_pClientSocket->IsOpen())
        return;
    // The page is a whole answer, closed in order; after the first byte only
    // a reset (the clean-up's, for a failed server side) tells the browser
    // that what it has is not all.
    m_bServerFailed = m_BrowserStream.BytesWritten() != 0;
    if (m_bServerFailed)
        PostStatus(VP_STATUS_ERROR, hr);
    else
        WriteErrorPage(hr, pszMessage);
}

HRESULT VP_HTTPConnection::ReplyError(HRESULT hr) {
    return WriteErrorPage(hr, HTTPErrorMessage(hr));
}

HRESULT VP_HTTPConnection::WriteErrorPage(HRESULT hr, const char* pszMessage) {
    PostStatus(VP_STATUS_ERROR, hr);
    if (!m_pClientSocket)
        return E_UNEXPECTED;
    try {
        m_pClientSocket->DiscardInput();
        VPHTTPErrorReporter page;
        page.SetCaption("Accelerator Client Error");
        page.SetError(pszMessage);
        const CSocketAddress server = m_pMgr->GetServerAddress(0);
        page.AddExtraInfo("Server name/IP address", ServerNameText(server));
        page.AddExtraInfo("Server port", std::to_string(server.GetPort()).c_str());
        m_BrowserStream.SetSocket(m_pClientSocket);
        ThrowOnFailure(page.Report(&m_BrowserStream), "page.Report(m_pClientSocket)");
        return m_pClientSocket->Commit();
    } catch (...) {
        return HResultFromCurrentException();
    }
}
