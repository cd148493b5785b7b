#pragma once

// The host's side of one binding, as the browser's transaction object is:
// the protocol's sink (IInternetProtocolSink), its bind info
// (IInternetBindInfo) and, through IServiceProvider, IHttpNegotiate. Reports
// may come from any thread and even inside Start; each is queued for the
// binding thread, which takes them in order (Next), so the protocol is never
// read from the thread that reports.

#include "tools/vxbrowse/BindRequest.h"
#include "tools/vxbrowse/CallLog.h"

#include <platform/urlmon.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vxbrowse {

struct Report {
    enum class Kind { Progress, Data, Result, Switch };
    explicit Report(Kind k) : kind(k) {}

    Kind kind;
    ULONG status = 0; // progress status or data flags
    ULONG progress = 0, progressMax = 0;
    HRESULT result = S_OK;
    DWORD error = 0;
    std::string text;
    PROTOCOLDATA data{};
};

class BindingTransaction final : public IInternetProtocolSink,
                                 public IInternetBindInfo,
                                 public IServiceProvider,
                                 public IHttpNegotiate {
public:
    BindingTransaction(const BindRequest& request, CallLog& log);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Switch(PROTOCOLDATA* pProtocolData) override;
    STDMETHODIMP ReportProgress(ULONG ulStatusCode, LPCWSTR szStatusText) override;
    STDMETHODIMP ReportData(DWORD grfBSCF, ULONG ulProgress, ULONG ulProgressMax) override;
    STDMETHODIMP ReportResult(HRESULT hrResult, DWORD dwError, LPCWSTR szResult) override;

    STDMETHODIMP GetBindInfo(DWORD* grfBINDF, BINDINFO* pbindinfo) override;
    STDMETHODIMP GetBindString(ULONG ulStringType, LPOLESTR* ppwzStr, ULONG cEl, ULONG* pcElFetched) override;

    STDMETHODIMP QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override;

    STDMETHODIMP BeginningTransaction(LPCWSTR szURL, LPCWSTR szHeaders, DWORD dwReserved,
                                      LPWSTR* pszAdditionalHeaders) override;
    STDMETHODIMP OnResponse(DWORD dwResponseCode, LPCWSTR szResponseHeaders, LPCWSTR szRequestHeaders,
                            LPWSTR* pszAdditionalRequestHeaders) override;

    // The next report, waiting at most bound; nothing when none came.
    std::optional<Report> Next(std::chrono::milliseconds bound);

private:
    ~BindingTransaction() = default;
    void Queue(Report report);

    const BindRequest& m_request;
    CallLog& m_log;
    std::atomic<ULONG> m_references{1};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Report> m_reports;
};

} // namespace vxbrowse
