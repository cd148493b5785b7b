#pragma once

// The system HTTP and FTP protocol object: one transfer on libcurl, run on a
// thread of its own that reports to the host's sink (progress, data notices,
// the result) while the host reads what arrived; it waits while more than a
// megabyte lies unread, so a host that reads slowly holds the origin back. It sends the user's cookies
// and stores the ones the response sets, serves a GET from the user's URL
// cache when the entry is fresh (or the origin answers 304 to the entry's
// Last-Modified), and keeps 200 GET responses in the cache.

#include "urlmon/cache_writer.h"
#include "urlmon/response_head.h"

#include <platform/urlmon.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace platform {

class CurlProtocol final : public IInternetProtocol, public IWinInetHttpInfo, public IPersist {
public:
    // clsid: the class it was made as, which IPersist tells a host.
    explicit CurlProtocol(const CLSID& clsid) : m_clsid(clsid) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Start(LPCWSTR szUrl, IInternetProtocolSink* pOIProtSink, IInternetBindInfo* pOIBindInfo,
                       DWORD grfPI, HANDLE_PTR dwReserved) override;
    STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP Abort(HRESULT hrReason, DWORD dwOptions) override;
    STDMETHODIMP Terminate(DWORD dwOptions) override;
    STDMETHODIMP Suspend() override { return E_NOTIMPL; }
    STDMETHODIMP Resume() override { return E_NOTIMPL; }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
    STDMETHODIMP UnlockRequest() override { return S_OK; }

    STDMETHODIMP GetClassID(CLSID* pClassID) override;

    STDMETHODIMP QueryOption(DWORD, LPVOID, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryInfo(DWORD dwOption, LPVOID pBuffer, DWORD* pcbBuf, DWORD* pdwFlags,
                           DWORD* pdwReserved) override;

private:
    struct Request {
        std::string url;
        DWORD bindFlags = 0;
        DWORD verb = BINDVERB_GET;
        std::string body;
        std::string headers; // CRLF-separated lines from the host
    };

    ~CurlProtocol();
    HRESULT ReadRequest(LPCWSTR szUrl, IInternetBindInfo* bindInfo, IInternetProtocolSink* sink);
    void Run();
    // Transfers from the network; false when it failed (the result then reported).
    bool Fetch(const std::string& conditionalDate);
    bool ServeFromCache(const std::string& file, const std::string& headers);
    void OnHeadLine(std::string_view line);
    void OnHead();
    void OnBody(const char* data, size_t size);
    void ReportResult(HRESULT hr, DWORD error);
    void Progress(ULONG status, const std::string& text);
    bool Aborted() const { return m_aborted.load(); }
    void Stop(); // aborts and wakes a transfer waiting for the host to read

    const CLSID m_clsid;
    std::atomic<ULONG> m_references{1};
    Request m_request;
    IInternetProtocolSink* m_sink = nullptr;
    std::thread m_thread;
    void* m_curl = nullptr; // the transfer's handle while it runs
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_terminated{false};
    HRESULT m_abortReason = E_ABORT;

    std::mutex m_mutex;                 // guards what follows
    std::condition_variable m_readable; // the host read, or the transfer stops
    ResponseHead m_head;                // the final response's head, once complete
    ResponseHead m_pendingHead;         // the head being received
    bool m_headDone = false;
    std::string m_data;
    size_t m_readOffset = 0;
    bool m_finished = false;
    bool m_resultReported = false;
    ULONGLONG m_received = 0;
    CacheWriter m_cache;
    bool m_caching = false;
};

} // namespace platform
