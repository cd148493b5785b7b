#pragma once

// One browser connection on the local HTTP proxy port, carried through the
// accelerator server (when Direct Mode is off). The worker of
// VP_MailConnection logs in and opens a channel on the process's HTTP link;
// this class runs two HTTP message processors (VP_HTTP_ClientTunnel, a
// plug-in): the request processor sends the browser's request with the
// quality factor and the user ID, its body compressed by a lossless codec
// engine when one is registered for its content type; the response
// processor reads the answer from the channel and hands its body to the
// browser unchanged or through the codec adapter, which decodes compressed
// bodies. The connection is also the sink of the response processor and
// the owner (ICompCtl) of the adapter and the compressor, which ask it for
// their output streams.
//
// One request per browser connection: the response goes out with
// "Connection: close" and the connection ends after it; whatever the browser
// sends after its first request is dropped. Every byte from the channel goes
// through the response processor, which takes a chunked body apart and tells
// where the response ends.
//
// A failure before the browser has had a byte of the response gives it the
// error page and the program an error notice, never an empty answer; after
// the first byte (a link lost mid-body, a body cut short) the browser's
// connection is reset, so a cut body never passes for a whole one.

#include "client/proxy/BrowserStream.h"
#include "client/proxy/RequestBodyStream.h"
#include "client/proxy/VP_MailConnection.h"
#include "interfaces/IProcessorSink.h"
#include "interfaces/IVPFieldBase.h"
#include "interfaces/IVPProcessorStream.h"
#include "runtime/CodecAdapter.h"

#include <string>

// The cookie with which the connection registers with its response processor.
inline constexpr DWORD VP_HTTPCONNECTION_RESPONSE = 2;

// The server ended the channel before a whole response head came
// (ERROR_INTERNET_CONNECTION_ABORTED).
inline constexpr HRESULT VP_E_HTTP_NO_RESPONSE = HRESULT_FROM_WIN32(12030);

class VP_HTTPConnection : public VP_MailConnection, public IProcessorSink, public ICompCtl {
public:
    explicit VP_HTTPConnection(VP_ConnectionManager* pMgr);
    // Releases the compressor and the processors.
    ~VP_HTTPConnection() override;

    // The error page for hr (HTTPErrorMessage.h) and an error notice.
    HRESULT ReplyError(HRESULT hr) override;
    HRESULT ProcessClientDataBlock(const BYTE* pData, DWORD cbData) override;
    HRESULT ProcessServerDataBlock(const BYTE* pData, DWORD cbData) override;
    // Creates the processors; registers with the response processor; gives
    // the request processor the quality factor and the user ID.
    HRESULT CreateObjects() override;
    // The quality factor, then CreateObjects. A failure reaches the browser
    // as the error page.
    HRESULT Prepare() override;
    // Nothing: the processors live until the destructor.
    HRESULT ReleaseObjects() override;
    // Ends the response: in order when the server closed the channel after
    // a whole response, with the error page or a reset otherwise.
    void OnServerEndPointClosed() override;
    // A browser that closed before its request was whole gets no answer:
    // the relay ends at once (browsers open connections they never use).
    DWORD HalfCloseWait() override;

    // The sink's identity, shared by both interfaces. The connection belongs
    // to its manager: the count never frees it.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IProcessorSink: the response's Content-Length, and its Last-Modified
    // line shifted by the quality factor.
    STDMETHODIMP OnField(int nField, IVP_FieldBase* pField, DWORD dwCookie, DWORD dwReserved,
                         LPCSTR* ppszText, DWORD* pcbText) override;
    // ICompCtl: the compressor's output goes to the channel (type 1), the
    // decoder's to the browser (type 2); each head goes out when its body's
    // size is known or the body starts.
    STDMETHODIMP CreateStream(VPCREATESTREAM_PARAMS crsParam) override;
    STDMETHODIMP WriteReady(VPWRITEREADY_PARAMS Params) override;

private:
    // The request side.
    void SendRequestHead(int nAction);
    // A lossless engine for the request body's content type, or none (FALSE).
    BOOL SelectCompressor(BOOL bHasBody);
    ULONGLONG RequestBodyLimit();
    void AnswerContinue();
    // The response side.
    void StartResponseBody();
    void EndResponse();
    // Writes the response head, with "Connection: close", once.
    void FlushResponseHead();
    // A failure of the request or the response: the error page with
    // pszMessage while the browser has had nothing, else a reset at the
    // clean-up; the relay ends either way.
    void FailResponse(HRESULT hr, const char* pszMessage);
    HRESULT WriteErrorPage(HRESULT hr, const char* pszMessage);

    std::atomic<ULONG> m_nSinkRefs{1};
    std::string m_sLastModified;
    IVP_FieldBase* m_pRequestField = nullptr;
    IVP_FieldBase* m_pResponseField = nullptr;
    IVPEngine* m_pCompressor = nullptr;
    CLSID m_clsidCompressor = GUID_NULL;
    VPENGINE_INITDATA m_CompressorInitData{};
    IVP_ProcessorStream* m_pRequestProcessor = nullptr;
    IVP_ProcessorStream* m_pResponseProcessor = nullptr;
    // The last header action seen: 0, then 2 or 3 once the head was handled.
    int m_nResponseState = 0;
    int m_nRequestState = 0;
    BOOL m_bRequestComplete = FALSE;
    BOOL m_bResponseEnded = FALSE;
    BOOL m_bContentLengthKnown = FALSE;
    int m_nContentLength = 0;
    // The type of the last CreateStream: 0 none, 1 request, 2 response.
    DWORD m_dwStreamType = 0;
    // The type of a decoder's output (a picture's bitmap), which the browser
    // gets in place of the server's Content-Type; empty for plain bodies.
    std::string m_sDecodedType;
    CCodecAdapter m_CompressorAdapter;
    CBrowserStream m_BrowserStream;
    // The request body as the processor sends it, and the compressor's output.
    CRequestBodyStream m_RequestBody;
    CRequestBodyStream m_CompressedBody;
};
