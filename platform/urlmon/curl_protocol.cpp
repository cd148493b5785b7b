/*
 * Runs one download on its own thread and hands the bytes to a host that reads them from another.
 * Start copies the request and launches Run, which answers from the URL cache or calls Fetch; in
 * both cases the body goes through OnBody into m_data, from which Read takes it. m_mutex guards
 * the state the two sides share and is let go before the sink is called, because a sink may call
 * Read or QueryInfo from inside a notice and the mutex is not recursive. Abort and Terminate set a
 * flag that the transfer polls, and at most one result is reported.
 */
#include "urlmon/curl_protocol.h"

#include "urlmon/http_query.h"
#include "urlmon/proxy_choice.h"
#include "urlmon/user_agent.h"
#include "wininet/ascii_text.h"
#include "wininet/internet_settings.h"

#include <platform/code_pages.h>
#include <platform/kernel.h>

#include <curl/curl.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Bytes read from the cache file at a time, and let go of once read.
constexpr size_t kChunk = 64 * 1024;
// What may lie unread before the transfer waits for the host.
constexpr size_t kMaxUnread = 1024 * 1024;

// One deleter serves both unique_ptr types in Fetch; the overload is picked by the pointer's type.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// How long a connection may take (the setting "ConnectTimeout").
long ConnectTimeoutMs() {
    // The value is in milliseconds, so a missing setting means 30 seconds.
    return static_cast<long>(InternetSettingNumber("ConnectTimeout").value_or(30000));
}

// A failed transfer as the protocol reports it: the result and the WinInet error.
std::pair<HRESULT, DWORD> FailureOf(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {INET_E_RESOURCE_NOT_FOUND, 12007};
    case CURLE_COULDNT_CONNECT:
        return {INET_E_CANNOT_CONNECT, 12029};
    case CURLE_OPERATION_TIMEDOUT:
        return {INET_E_CONNECTION_TIMEOUT, 12002};
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {INET_E_INVALID_URL, 12005};
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return {INET_E_RESOURCE_NOT_FOUND, 12003};
    // Whatever has no closer match, such as too many redirects, counts as a failed download.
    default:
        return {INET_E_DOWNLOAD_FAILURE, 12004};
    }
}

bool SchemeIs(const std::string& url, std::string_view scheme) {
    return url.size() > scheme.size() && url[scheme.size()] == ':' &&
           EqualNoCase(url.substr(0, scheme.size()), scheme);
}

std::string BodyOf(const BINDINFO& info) {
    const STGMEDIUM& medium = info.stgmedData;
    std::string body;
    if (info.cbstgmedData == 0)
        return body;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        // A global block can be larger than what was asked for when it was allocated, so the
        // declared size limits the copy and no stray bytes are sent.
        const SIZE_T size = std::min<SIZE_T>(GlobalSize(medium.hGlobal), info.cbstgmedData);
        if (const void* data = GlobalLock(medium.hGlobal)) {
            body.assign(static_cast<const char*>(data), size);
            GlobalUnlock(medium.hGlobal);
        }
    } else if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
        std::vector<char> block(kChunk);
        // A stream may return less than asked, so reading goes on until the declared size, an
        // error or the end. For 100,000 bytes the requests are at most 65,536 and then 34,464. A
        // stream that ends early gives a shorter body.
        while (body.size() < info.cbstgmedData) {
            ULONG got = 0;
            const auto want =
                static_cast<ULONG>(std::min<size_t>(block.size(), info.cbstgmedData - body.size()));
            if (FAILED(medium.pstm->Read(block.data(), want, &got)) || got == 0)
                break;
            body.append(block.data(), got);
        }
    }
    return body;
}

// The host's additional header lines, through its IHttpNegotiate service.
std::string NegotiatedHeaders(IInternetProtocolSink* sink, LPCWSTR url) {
    // The service is optional: if any step fails, the request simply goes out without extra lines.
    // Both interfaces obtained here carry a reference that is released before returning.
    IServiceProvider* services = nullptr;
    if (FAILED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))) || !services)
        return {};
    IHttpNegotiate* negotiate = nullptr;
    std::string headers;
    if (SUCCEEDED(services->QueryService(SID_IHttpNegotiate, IID_IHttpNegotiate,
                                         reinterpret_cast<void**>(&negotiate))) &&
        negotiate) {
        LPWSTR additional = nullptr;
        if (SUCCEEDED(negotiate->BeginningTransaction(url, u"", 0, &additional)) && additional)
            headers = NarrowText(additional);
        CoTaskMemFree(additional);
        negotiate->Release();
    }
    services->Release();
    return headers;
}

} // namespace

CurlProtocol::~CurlProtocol() {
    // A thread object that is still joinable ends the process when destroyed, and a thread cannot
    // join itself. So the last Release decides: on the transfer's thread it detaches, on another
    // it waits for that thread to finish.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the transfer's own thread let go of the last reference
        else
            m_thread.join();
    }
    if (m_sink)
        m_sink->Release();
}

STDMETHODIMP CurlProtocol::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    // Several bases derive from IUnknown, so the casts pick one explicitly. IUnknown is answered
    // with the same base as IInternetProtocol, because COM compares that pointer to tell objects
    // apart.
    if (riid == IID_IUnknown || riid == IID_IInternetProtocolRoot || riid == IID_IInternetProtocol)
        *ppv = static_cast<IInternetProtocol*>(this);
    else if (riid == IID_IWinInetInfo || riid == IID_IWinInetHttpInfo)
        *ppv = static_cast<IWinInetHttpInfo*>(this);
    else if (riid == IID_IPersist)
        *ppv = static_cast<IPersist*>(this);
    else
        return (*ppv = nullptr, E_NOINTERFACE);
    AddRef();
    return S_OK;
}

STDMETHODIMP CurlProtocol::GetClassID(CLSID* pClassID) {
    if (!pClassID)
        return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
}

STDMETHODIMP_(ULONG) CurlProtocol::Release() {
    // The count is kept in a local because the members are gone after the delete.
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CurlProtocol::ReadRequest(LPCWSTR szUrl, IInternetBindInfo* bindInfo, IInternetProtocolSink* sink) {
    m_request.url = NarrowText(szUrl);
    if (!SchemeIs(m_request.url, "http") && !SchemeIs(m_request.url, "https") &&
        !SchemeIs(m_request.url, "ftp"))
        return INET_E_UNKNOWN_PROTOCOL;
    if (bindInfo) {
        BINDINFO info{};
        info.cbSize = sizeof info;
        // Without bind info, or when the host fails to give it, the request stays a plain GET with
        // no flags.
        if (SUCCEEDED(bindInfo->GetBindInfo(&m_request.bindFlags, &info))) {
            m_request.verb = info.dwBindVerb;
            if (info.dwBindVerb == BINDVERB_POST || info.dwBindVerb == BINDVERB_PUT)
                m_request.body = BodyOf(info);
            // The body has been copied by now; releasing any earlier would free the medium it is
            // read from.
            ReleaseBindInfo(&info);
        }
    }
    if (m_request.verb != BINDVERB_GET && m_request.verb != BINDVERB_POST)
        return INET_E_INVALID_REQUEST;
    m_request.headers = NegotiatedHeaders(sink, szUrl);
    return S_OK;
}

STDMETHODIMP CurlProtocol::Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink,
                                 IInternetBindInfo* pOIBindInfo, DWORD, HANDLE_PTR) {
    if (!szUrl || !pOIProtSink)
        return E_INVALIDARG;
    if (m_sink)
        return E_UNEXPECTED; // one transfer per object
    // The sink is stored only after the request is accepted, so a refused Start leaves no
    // reference behind and may be tried again.
    if (const HRESULT hr = ReadRequest(szUrl, pOIBindInfo, pOIProtSink); FAILED(hr))
        return hr;
    m_sink = pOIProtSink;
    m_sink->AddRef();
    // Taken before the thread starts, so the host may drop its own reference at once without the
    // object vanishing under Run.
    AddRef(); // the transfer's thread holds the object until it ends
    m_thread = std::thread([this] {
        Run();
        Release();
    });
    return S_OK;
}

void CurlProtocol::Run() {
    Progress(BINDSTATUS_FINDINGRESOURCE, m_request.url);
    const bool mayUseCache =
        m_request.verb == BINDVERB_GET &&
        !(m_request.bindFlags & (BINDF_GETNEWESTVERSION | BINDF_PRAGMA_NO_CACHE | BINDF_RESYNCHRONIZE));
    std::vector<char> buffer;
    DWORD size = 0;
    const INTERNET_CACHE_ENTRY_INFOA* entry = nullptr;
    // The first call passes no buffer and is expected to fail, telling the size needed. The
    // entry's strings lie in the same buffer, which therefore has to live until Run ends.
    if (mayUseCache && !GetUrlCacheEntryInfoA(m_request.url.c_str(), nullptr, &size) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        buffer.resize(size);
        if (GetUrlCacheEntryInfoA(m_request.url.c_str(),
                                  reinterpret_cast<INTERNET_CACHE_ENTRY_INFOA*>(buffer.data()), &size))
            entry = reinterpret_cast<const INTERNET_CACHE_ENTRY_INFOA*>(buffer.data());
    }
    std::string conditionalDate;
    if (entry) {
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        // A zero expiry is never later than now, so such an entry is served without asking the
        // origin only under BINDF_OFFLINEOPERATION.
        const bool fresh = CompareFileTime(&now, &entry->ExpireTime) < 0;
        if ((fresh || (m_request.bindFlags & BINDF_OFFLINEOPERATION)) &&
            ServeFromCache(entry->lpszLocalFileName, entry->lpHeaderInfo))
            return;
        // The entry is stale or its file could not be opened. Its modification date, if it has
        // one, goes to the origin, which can then answer 304 instead of sending the body again.
        SYSTEMTIME modified;
        char date[INTERNET_RFC1123_BUFSIZE];
        if ((entry->LastModifiedTime.dwLowDateTime || entry->LastModifiedTime.dwHighDateTime) &&
            FileTimeToSystemTime(&entry->LastModifiedTime, &modified) &&
            InternetTimeFromSystemTimeA(&modified, INTERNET_RFC1123_FORMAT, date, sizeof date))
            conditionalDate = date;
    }
    // Fetch has already reported the failure, and a second result must not follow.
    if (!Fetch(conditionalDate))
        return;
    bool notModified = false;
    {
        std::lock_guard lock(m_mutex);
        // A 304 counts only when this request sent a date.
        notModified = !conditionalDate.empty() && m_head.Status() == 304;
    }
    // Serving the copy replaces the 304 head with the stored one, which OnBody needs: it drops all
    // data while the status is 304.
    if (notModified && entry && ServeFromCache(entry->lpszLocalFileName, entry->lpHeaderInfo))
        return;
    ULONG total = 0;
    {
        std::lock_guard lock(m_mutex);
        // Committed before the last notice, so the entry is registered when the host learns that
        // the data is complete. A failed commit does not fail the download.
        if (m_caching)
            m_cache.Commit();
        // From here on Read answers S_FALSE instead of E_PENDING once the buffer is empty.
        m_finished = true;
        total = static_cast<ULONG>(m_received);
    }
    if (!Aborted())
        m_sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, total, total);
    ReportResult(S_OK, 0);
}

bool CurlProtocol::Fetch(const std::string& conditionalDate) {
    // Once per process, before any transfer: the library's own first use is
    // not safe from several threads in every version.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    std::unique_ptr<CURL, CurlDeleter> curl(initialised == CURLE_OK ? curl_easy_init() : nullptr);
    if (!curl) {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        ReportResult(E_OUTOFMEMORY, 0);
        return false;
    }
    std::unique_ptr<curl_slist, CurlDeleter> headers;
    auto addHeader = [&](const std::string& line) {
        // The append returns the head of the whole list, or null with the old list untouched. The
        // old pointer is released, not freed, since its nodes are part of the new list.
        if (curl_slist* list = curl_slist_append(headers.get(), line.c_str())) {
            (void)headers.release();
            headers.reset(list);
        }
    };
    for (size_t start = 0; start < m_request.headers.size();) {
        // In "A: 1\r\nB: 2" the first line ends at 4 and the next starts at 6. The last has no
        // CRLF, so its end is the size, 10, and start becomes 12, which ends the loop. Empty lines
        // are skipped.
        const size_t end = std::min(m_request.headers.find("\r\n", start), m_request.headers.size());
        if (end > start)
            addHeader(m_request.headers.substr(start, end - start));
        start = end + 2;
    }
    char cookies[8192];
    DWORD cookieSize = sizeof cookies;
    if (InternetGetCookieA(m_request.url.c_str(), nullptr, cookies, &cookieSize))
        addHeader(std::string("Cookie: ") + cookies);
    if (!conditionalDate.empty())
        addHeader("If-Modified-Since: " + conditionalDate);
    const std::string userAgent = UserAgent();
    curl_easy_setopt(curl.get(), CURLOPT_URL, m_request.url.c_str());
    // Without this libcurl may use signals for name lookup timeouts, which does not work well
    // outside a single-threaded program.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    // The LAN's proxy, or none (never one from the environment).
    const std::string scheme = m_request.url.substr(0, m_request.url.find(':'));
    // The empty string matters: libcurl takes it as "no proxy", while an unset option would let it
    // look at environment variables.
    const std::string proxy = ProxyFor(scheme).value_or("");
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs());
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, userAgent.c_str());
    // libcurl keeps only the pointer to this list, so it must stay alive until the transfer is
    // over.
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    if (m_request.verb == BINDVERB_POST) {
        // The size is given because the body may contain zero bytes, at which libcurl would
        // otherwise stop counting. The data is not copied either; m_request keeps it unchanged
        // during the transfer.
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(m_request.body.size()));
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, m_request.body.data());
    }
    using HeaderFn = size_t (*)(char*, size_t, size_t, void*);
    // The callbacks capture nothing and are stored as plain function pointers, since
    // curl_easy_setopt is variadic and cannot convert a lambda. The object comes in through the
    // data pointer, and libcurl's unit size is 1, so count is the number of bytes.
    HeaderFn onHeader = [](char* data, size_t, size_t count, void* self) -> size_t {
        static_cast<CurlProtocol*>(self)->OnHeadLine(std::string_view(data, count));
        return count;
    };
    HeaderFn onBody = [](char* data, size_t, size_t count, void* self) -> size_t {
        static_cast<CurlProtocol*>(self)->OnBody(data, count);
        return count;
    };
    using ProgressFn = int (*)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    // A nonzero answer makes libcurl end the transfer. This is how an abort stops it, as the other
    // two callbacks accept their data regardless.
    ProgressFn onProgress = [](void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        return static_cast<CurlProtocol*>(self)->Aborted() ? 1 : 0;
    };
    // For FTP libcurl would pass server replies here, which are not an HTTP head. Such a transfer
    // keeps an empty head: QueryInfo answers S_FALSE, nothing is cached and OnBody works out the
    // type.
    if (SchemeIs(m_request.url, "http") || SchemeIs(m_request.url, "https")) {
        curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, this);
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, this);
    // libcurl calls the progress function only when this is switched off.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    // OnHeadLine asks this handle for the current address; it is cleared after the transfer
    // because the handle is freed when Fetch returns.
    m_curl = curl.get();
    Progress(BINDSTATUS_CONNECTING, m_request.url);
    Progress(BINDSTATUS_SENDINGREQUEST, {});
    const CURLcode code = curl_easy_perform(curl.get());
    m_curl = nullptr;
    // An abort can arrive just as the transfer succeeds, and it still counts as an abort.
    if (code == CURLE_OK && !Aborted())
        return true;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    if (Aborted())
        ReportResult(m_abortReason, 0);
    else
        ReportResult(FailureOf(code).first, FailureOf(code).second);
    return false;
}

// Gathers the head line by line on the transfer's thread, in m_pendingHead, so that readers of
// m_head never see half a head or that of a redirect that is being followed.
void CurlProtocol::OnHeadLine(std::string_view line) {
    if (!m_pendingHead.AddLine(line))
        return;
    const int status = m_pendingHead.Status();
    if (status >= 100 && status < 200)
        return; // an interim answer; the real one follows
    char* current = nullptr;
    // After a redirect this differs from the requested address, and cookies and relative locations
    // belong to the address that sent them.
    curl_easy_getinfo(static_cast<CURL*>(m_curl), CURLINFO_EFFECTIVE_URL, &current);
    const std::string url = current ? current : m_request.url;
    for (const std::string& cookie : m_pendingHead.Fields("Set-Cookie"))
        InternetSetCookieA(url.c_str(), nullptr, cookie.c_str()); // a refused cookie is not sent later
    const auto location = m_pendingHead.Field("Location");
    if (status >= 300 && status < 400 && status != 304 && location) {
        char target[INTERNET_MAX_URL_LENGTH];
        DWORD length = sizeof target;
        Progress(BINDSTATUS_REDIRECTING,
                 InternetCombineUrlA(url.c_str(), location->c_str(), target, &length, ICU_ENCODE_SPACES_ONLY)
                     ? target
                     : *location);
        return;
    }
    OnHead();
}

void CurlProtocol::OnHead() {
    // Filled under the lock and reported after it, since the sink must not be called while the
    // mutex is held.
    std::string type, cacheFile;
    {
        std::lock_guard lock(m_mutex);
        m_head = m_pendingHead;
        m_headDone = true;
        if (m_head.Status() == 304)
            return; // the cached copy answers
        type = m_head.MediaType();
        if (m_request.verb == BINDVERB_GET && !(m_request.bindFlags & BINDF_NOWRITECACHE) &&
            CacheWriter::MayKeep(m_head) && m_cache.Begin(m_request.url, m_head)) {
            m_caching = true;
            cacheFile = m_cache.File();
        }
    }
    if (!type.empty())
        Progress(BINDSTATUS_MIMETYPEAVAILABLE, type);
    if (!cacheFile.empty())
        Progress(BINDSTATUS_CACHEFILENAMEAVAILABLE, cacheFile);
}

// Takes a block from the network or from the cached file, waits for room, buffers it and notifies
// the host. The caller owns the data, which need only stay valid until this returns.
void CurlProtocol::OnBody(const char* data, size_t size) {
    bool first = false, typeKnown = true;
    ULONG received = 0, total = 0;
    {
        std::unique_lock lock(m_mutex);
        if (m_head.Status() == 304)
            return;
        // The limit is tested before the block is added, so the buffer can exceed it by one block.
        // Read wakes the wait as it takes bytes, and Stop wakes it for an abort.
        m_readable.wait(lock, [&] { return m_data.size() - m_readOffset <= kMaxUnread || Aborted(); });
        if (Aborted())
            return;
        // Erasing moves the unread rest forward, so it waits until more than 64 KB has been read.
        // With 200,000 bytes held and 70,000 read, 130,000 remain and the offset returns to 0.
        if (m_readOffset > kChunk) { // what the host has read is let go
            m_data.erase(0, m_readOffset);
            m_readOffset = 0;
        }
        m_data.append(data, size);
        if (m_caching && !m_cache.Write(data, size))
            m_caching = false; // a cache that cannot be written never fails the transfer
        first = m_received == 0;
        m_received += size;
        received = static_cast<ULONG>(m_received);
        // A missing or unreadable Content-Length gives 0, which the notice below reports as an
        // unknown size.
        total = static_cast<ULONG>(
            std::strtoul(m_head.Field("Content-Length").value_or("0").c_str(), nullptr, 10));
        typeKnown = !m_head.MediaType().empty();
    }
    // Only the first block is examined, and the type is reported before the data notice so that
    // the host knows it when it starts reading.
    if (first && !typeKnown) { // an FTP file, or an HTTP answer without a type
        LPWSTR sniffed = nullptr;
        const std::u16string url = WideText(m_request.url);
        if (SUCCEEDED(FindMimeFromData(nullptr, url.c_str(), const_cast<char*>(data),
                                       static_cast<DWORD>(size), nullptr, 0, &sniffed, 0))) {
            Progress(BINDSTATUS_MIMETYPEAVAILABLE, NarrowText(sniffed));
            CoTaskMemFree(sniffed);
        }
    }
    if (!Aborted())
        m_sink->ReportData((first ? BSCF_FIRSTDATANOTIFICATION : BSCF_INTERMEDIATEDATANOTIFICATION) |
                               (total ? 0u : static_cast<DWORD>(BSCF_AVAILABLEDATASIZEUNKNOWN)),
                           received, total);
}

// Returns false only before anything has been reported, so Run can still turn to the network. Once
// the file is open it returns true, even after an abort, because the result has been dealt with
// here.
bool CurlProtocol::ServeFromCache(const std::string& file, const std::string& headers) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return false;
    {
        std::lock_guard lock(m_mutex);
        m_head = ResponseHead::Parse(headers);
        m_headDone = true;
        // The body comes out of the cache, so OnBody must not write it back.
        m_caching = false;
    }
    Progress(BINDSTATUS_USINGCACHEDCOPY, {});
    const std::string type = m_head.MediaType();
    if (!type.empty())
        Progress(BINDSTATUS_MIMETYPEAVAILABLE, type);
    Progress(BINDSTATUS_CACHEFILENAMEAVAILABLE, file);
    std::vector<char> chunk(kChunk);
    while (!Aborted() && stream) {
        // The last read usually falls short and ends the loop, but its bytes still count: 150,000
        // bytes arrive as 65,536, 65,536 and 18,928.
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        if (stream.gcount() > 0)
            OnBody(chunk.data(), static_cast<size_t>(stream.gcount()));
    }
    ULONG total = 0;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
        total = static_cast<ULONG>(m_received);
    }
    if (Aborted()) {
        ReportResult(m_abortReason, 0);
        return true;
    }
    m_sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, total, total);
    ReportResult(S_OK, 0);
    return true;
}

void CurlProtocol::Progress(ULONG status, const std::string& text) {
    // After an abort the host gets no further progress, only the result.
    if (Aborted())
        return;
    const std::u16string wide = WideText(text);
    m_sink->ReportProgress(status, text.empty() ? nullptr : wide.c_str());
}

void CurlProtocol::ReportResult(HRESULT hr, DWORD error) {
    {
        std::lock_guard lock(m_mutex);
        // Test and set happen under one lock, so two callers cannot both report. After Terminate
        // from another thread the result is dropped.
        if (m_resultReported || m_terminated)
            return;
        m_resultReported = true;
    }
    m_sink->ReportResult(hr, error, nullptr);
}

void CurlProtocol::Stop() {
    // The flag is set under the lock so that OnBody cannot test it, miss the change and then sleep
    // through the notification.
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    m_readable.notify_all();
}

STDMETHODIMP CurlProtocol::Abort(HRESULT hrReason, DWORD) {
    // Stored before the flag, so a transfer that sees the abort also sees its reason. The result
    // follows from the transfer's thread; this call does not wait for it.
    m_abortReason = hrReason;
    Stop();
    return S_OK;
}

STDMETHODIMP CurlProtocol::Terminate(DWORD) {
    // Either no transfer was started or an earlier call has already joined it.
    if (!m_thread.joinable())
        return S_OK;
    if (m_thread.get_id() == std::this_thread::get_id())
        return S_OK; // from inside a report: the transfer ends by itself, and the sink goes with the object
    m_terminated = true; // a transfer still running stops without a result
    Stop();
    // Stop has given the mutex back by now, which the transfer needs in order to finish. After the
    // join nothing else uses the sink, so it can be released.
    m_thread.join();
    if (m_sink) {
        m_sink->Release();
        // Keeps the destructor from releasing the sink a second time.
        m_sink = nullptr;
    }
    return S_OK;
}

// Copies what is there and never waits. A short read is still S_OK; with nothing copied the answer
// is S_FALSE at the end of the data, or E_PENDING while more may come.
STDMETHODIMP CurlProtocol::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    if (pcbRead)
        *pcbRead = 0;
    if (!pv && cb)
        return E_INVALIDARG;
    std::lock_guard lock(m_mutex);
    const size_t count = std::min<size_t>(cb, m_data.size() - m_readOffset);
    std::memcpy(pv, m_data.data() + m_readOffset, count);
    m_readOffset += count;
    // The bytes just taken may have made room for an OnBody that is waiting.
    m_readable.notify_all();
    if (pcbRead)
        *pcbRead = static_cast<ULONG>(count);
    if (count > 0)
        return S_OK;
    return m_finished ? S_FALSE : E_PENDING;
}

STDMETHODIMP CurlProtocol::QueryInfo(DWORD dwOption, LPVOID pBuffer, DWORD* pcbBuf, DWORD* pdwFlags, DWORD*) {
    // The lock is needed because the transfer can still replace the head, as when a cached copy
    // follows a 304.
    std::lock_guard lock(m_mutex);
    if (!m_headDone)
        return S_FALSE;
    return AnswerHttpQuery(m_head, dwOption, pBuffer, pcbBuf, pdwFlags);
}

} // namespace platform
