/*
 * Plays the host's side of a binding. Questions from the protocol are answered at once from the
 * BindRequest, while its notices become Reports in a queue under a mutex, which the binding thread
 * empties through Next. The notices can therefore come from another thread: they log, queue and
 * return without calling into the protocol. The object lives by its reference count, and the
 * strings it hands out are task memory that the receiver frees.
 */
#include "tools/vxbrowse/BindingTransaction.h"

#include <platform/code_pages.h>
#include <platform/kernel.h>

#include <cstring>

namespace vxbrowse {

namespace {

// The size counts UTF-16 units, plus one for the closing null, which c_str supplies to the copy.
// Gives null when the allocation fails.
LPWSTR TaskText(const std::string& text) {
    const std::u16string wide = platform::WideText(text);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((wide.size() + 1) * sizeof(WCHAR)));
    if (copy)
        std::memcpy(copy, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
    return copy;
}

std::string Narrow(LPCWSTR text) {
    return text ? platform::NarrowText(text) : std::string();
}

} // namespace

BindingTransaction::BindingTransaction(const BindRequest& request, CallLog& log)
    : m_request(request), m_log(log) {}

STDMETHODIMP BindingTransaction::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // IUnknown is reached through the sink every time, since several bases carry one and COM
    // compares objects by that pointer. IHttpNegotiate is not given here but through QueryService.
    if (riid == IID_IUnknown || riid == IID_IInternetProtocolSink)
        *ppv = static_cast<IInternetProtocolSink*>(this);
    else if (riid == IID_IInternetBindInfo)
        *ppv = static_cast<IInternetBindInfo*>(this);
    else if (riid == IID_IServiceProvider)
        *ppv = static_cast<IServiceProvider*>(this);
    else
        return (*ppv = nullptr, E_NOINTERFACE);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) BindingTransaction::Release() {
    // The count is kept in a local because the member no longer exists after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

void BindingTransaction::Queue(Report report) {
    std::lock_guard lock(m_mutex);
    m_reports.push_back(std::move(report));
    m_arrived.notify_one();
}

std::optional<Report> BindingTransaction::Next(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // The condition is tested before any waiting, so a report queued earlier is returned at once,
    // and a wake-up without a report does not end the wait.
    if (!m_arrived.wait_for(lock, bound, [&] { return !m_reports.empty(); }))
        return std::nullopt;
    Report report = std::move(m_reports.front());
    m_reports.pop_front();
    return report;
}

STDMETHODIMP BindingTransaction::Switch(PROTOCOLDATA* pProtocolData) {
    if (!pProtocolData)
        return E_INVALIDARG;
    m_log.Write("Switch", {CallLog::Number("state", pProtocolData->dwState)});
    Report report(Report::Kind::Switch);
    // The structure is copied because it may be gone once this call returns. The copy is shallow:
    // its data pointer still refers to the protocol's memory, which comes back to it through
    // Continue.
    report.data = *pProtocolData;
    Queue(std::move(report));
    return S_OK;
}

STDMETHODIMP BindingTransaction::ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) {
    const std::string text = Narrow(szStatusText);
    m_log.Write("ReportProgress", {CallLog::Number("status", ulStatusCode), CallLog::Text("text", text)});
    Report report(Report::Kind::Progress);
    report.status = ulStatusCode;
    report.text = text;
    Queue(std::move(report));
    return S_OK;
}

STDMETHODIMP BindingTransaction::ReportData(DWORD grfBSCF, ULONG ulProgress, ULONG ulProgressMax) {
    m_log.Write("ReportData", {CallLog::Number("flags", grfBSCF), CallLog::Number("progress", ulProgress),
                               CallLog::Number("progressMax", ulProgressMax)});
    Report report(Report::Kind::Data);
    // For a data notice the status field holds the BSCF flags, not a binding status as in
    // ReportProgress.
    report.status = grfBSCF;
    report.progress = ulProgress;
    report.progressMax = ulProgressMax;
    Queue(std::move(report));
    return S_OK;
}

STDMETHODIMP BindingTransaction::ReportResult(HRESULT hrResult, DWORD dwError, LPCWSTR szResult) {
    const std::string text = Narrow(szResult);
    m_log.Write("ReportResult", {CallLog::Result("result", hrResult), CallLog::Number("error", dwError),
                                 CallLog::Text("text", text)});
    Report report(Report::Kind::Result);
    report.result = hrResult;
    report.error = dwError;
    report.text = text;
    Queue(std::move(report));
    return S_OK;
}

STDMETHODIMP BindingTransaction::GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) {
    if (!grfBINDF || !pbindinfo)
        return E_INVALIDARG;
    // The caller sets cbSize to tell which size of structure it passed, so it has to survive the
    // clearing.
    const ULONG size = pbindinfo->cbSize;
    *pbindinfo = BINDINFO{};
    pbindinfo->cbSize = size;
    *grfBINDF = m_request.bindFlags;
    pbindinfo->dwBindVerb = m_request.verb;
    if (m_request.verb == BINDVERB_POST) {
        // Global memory of our own, which the protocol frees with the bind info.
        HGLOBAL body = GlobalAlloc(GMEM_MOVEABLE, m_request.body.size());
        // An empty body is allowed to have no memory; only a body with bytes makes a missing block
        // a failure.
        if (!body && !m_request.body.empty())
            return E_OUTOFMEMORY;
        if (void* data = body ? GlobalLock(body) : nullptr) {
            std::memcpy(data, m_request.body.data(), m_request.body.size());
            GlobalUnlock(body);
        }
        // The clearing above left pUnkForRelease null, which tells the receiver to free the handle
        // itself.
        pbindinfo->stgmedData.tymed = TYMED_HGLOBAL;
        pbindinfo->stgmedData.hGlobal = body;
        // The exact length has to be passed along, since a global block may be larger than what
        // was asked for.
        pbindinfo->cbstgmedData = static_cast<DWORD>(m_request.body.size());
    }
    m_log.Write("GetBindInfo", {CallLog::Number("flags", *grfBINDF), CallLog::Number("verb", m_request.verb),
                                CallLog::Number("bodySize", static_cast<long long>(m_request.body.size()))});
    return S_OK;
}

STDMETHODIMP BindingTransaction::GetBindString(ULONG ulStringType, LPOLESTR* ppwzStr, ULONG cEl,
                                               ULONG* pcElFetched) {
    if (!ppwzStr || !pcElFetched)
        return E_INVALIDARG;
    *pcElFetched = 0;
    std::vector<std::string> texts;
    switch (ulStringType) {
    case BINDSTRING_ACCEPT_MIMES:
        texts = m_request.acceptTypes;
        break;
    case BINDSTRING_POST_DATA_MIME:
        // For any other verb the list stays empty and the protocol is told to use its default.
        if (m_request.verb == BINDVERB_POST)
            texts = {m_request.bodyType};
        break;
    case BINDSTRING_USER_AGENT: {
        char agent[512];
        DWORD size = sizeof agent;
        if (SUCCEEDED(ObtainUserAgentString(0, agent, &size)))
            texts = {agent};
        break;
    }
    case BINDSTRING_PTR_BIND_CONTEXT:
        // The address of the bind context as decimal text; ours is this object.
        if (m_request.bindContext)
            texts = {std::to_string(reinterpret_cast<uintptr_t>(
                static_cast<IUnknown*>(static_cast<IInternetProtocolSink*>(this))))};
        break;
    case kBindStringQualityFactor:
        if (m_request.qualityFactor)
            texts = {*m_request.qualityFactor};
        break;
    default:
        break;
    }
    // With no text to give, the protocol is told to use its own default, which is not a failure of
    // the binding.
    HRESULT hr = texts.empty() ? INET_E_USE_DEFAULT_SETTING : S_OK;
    for (const std::string& text : texts) {
        // The caller's array has room for cEl strings. With four accept types and room for 2, two
        // are filled in, the fetched count is 2 and the result is still S_OK.
        if (*pcElFetched == cEl)
            break;
        ppwzStr[(*pcElFetched)++] = TaskText(text);
    }
    m_log.Write("GetBindString", {CallLog::Number("type", ulStringType), CallLog::Number("room", cEl),
                                  CallLog::Number("fetched", *pcElFetched), CallLog::Result("hr", hr)});
    return hr;
}

STDMETHODIMP BindingTransaction::QueryService(REFGUID guidService, REFIID riid, void** ppvObject) {
    if (!ppvObject)
        return E_POINTER;
    *ppvObject = nullptr;
    // Both the service and the interface must match; a request for another interface of the same
    // service is refused.
    const bool negotiate = guidService == SID_IHttpNegotiate && riid == IID_IHttpNegotiate;
    m_log.Write("QueryService", {CallLog::Text("service", negotiate ? "IHttpNegotiate" : "other")});
    if (!negotiate)
        return E_NOINTERFACE;
    *ppvObject = static_cast<IHttpNegotiate*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP BindingTransaction::BeginningTransaction(LPCWSTR szURL, LPCWSTR, DWORD,
                                                      LPWSTR* pszAdditionalHeaders) {
    if (!pszAdditionalHeaders)
        return E_INVALIDARG;
    // A browser names a POST's type among its additional headers.
    std::string headers;
    if (m_request.verb == BINDVERB_POST)
        headers += "Content-Type: " + m_request.bodyType + "\r\n";
    // Each line gets its own line end, as the block is put into the request as it stands: a POST
    // with "X-A: 1" gives the Content-Type line, then "X-A: 1", each closed by CR LF. With no
    // lines at all the protocol gets null instead of an empty string.
    for (const std::string& line : m_request.extraHeaders)
        headers += line + "\r\n";
    *pszAdditionalHeaders = headers.empty() ? nullptr : TaskText(headers);
    m_log.Write("BeginningTransaction",
                {CallLog::Text("url", Narrow(szURL)), CallLog::Text("headers", headers)});
    return S_OK;
}

STDMETHODIMP BindingTransaction::OnResponse(DWORD dwResponseCode, LPCWSTR, LPCWSTR,
                                            LPWSTR* pszAdditionalRequestHeaders) {
    // The pointer may be null here. Setting it to null adds no headers, and S_OK lets the
    // transaction go on whatever the status code.
    if (pszAdditionalRequestHeaders)
        *pszAdditionalRequestHeaders = nullptr;
    m_log.Write("OnResponse", {CallLog::Number("status", dwResponseCode)});
    return S_OK;
}

} // namespace vxbrowse
