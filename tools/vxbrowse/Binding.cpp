/*
 * Plays one request through a protocol object, from its creation to its release, on the calling
 * thread. The protocol's notices are queued by the BindingTransaction, and the Driver takes them
 * one at a time and answers with Continue or Read, so the protocol is not called back from inside
 * its own notices. The run is over once the result has been reported and the body has ended, two
 * events that can come in either order. What is learned on the way gathers in one BindingOutcome,
 * and the calls on the protocol are logged with their results.
 */
#include "tools/vxbrowse/Binding.h"

#include "tools/vxbrowse/BindingTransaction.h"

#include <platform/code_pages.h>

#include <thread>
#include <vector>

namespace vxbrowse {

namespace {

std::string ClassText(REFCLSID clsid) {
    OLECHAR text[CHARS_IN_GUID];
    StringFromGUID2(clsid, text, CHARS_IN_GUID);
    // CHARS_IN_GUID counts the closing null, which the view leaves out.
    return platform::NarrowText(std::u16string_view(text, CHARS_IN_GUID - 1));
}

// The class a protocol object tells through IPersist, or "unknown".
std::string ProtocolClass(IInternetProtocol* protocol) {
    IPersist* persist = nullptr;
    std::string text = "unknown";
    if (SUCCEEDED(protocol->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist))) && persist) {
        CLSID clsid;
        if (SUCCEEDED(persist->GetClassID(&clsid)))
            text = ClassText(clsid);
        persist->Release();
    }
    return text;
}

// The system's own protocol for the URL's scheme, for a handler that declines.
HRESULT CreateSystemProtocol(const std::string& url, IInternetProtocol** protocol) {
    const bool ftp = url.size() > 4 && (url.compare(0, 4, "ftp:") == 0 || url.compare(0, 4, "FTP:") == 0);
    return CoCreateInstance(ftp ? CLSID_FtpProtocol : CLSID_HttpProtocol, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IInternetProtocol, reinterpret_cast<void**>(protocol));
}

// Good for one Run. It holds one reference to the transaction and, once created, one to the
// protocol; the request, the log and the body file are borrowed and must outlive it.
class Driver {
public:
    Driver(const BindRequest& request, CallLog& log, std::FILE* body, std::chrono::milliseconds patience)
        : m_request(request), m_log(log), m_body(body), m_patience(patience),
          m_transaction(new BindingTransaction(request, log)) {}
    ~Driver() {
        // Still set only when Run returned early, since Finish releases the protocol and clears
        // the pointer.
        if (m_protocol)
            m_protocol->Release();
        m_transaction->Release();
    }

    BindingOutcome Run() {
        m_log.SetBindingThread(std::this_thread::get_id());
        // When creation or Start fails, Query and Finish are skipped, so a protocol that did not
        // start gets no UnlockRequest or Terminate, only the destructor's Release.
        if (!Create() || !Start())
            return m_outcome;
        Drive();
        Query();
        Finish();
        return m_outcome;
    }

private:
    bool Create() {
        HRESULT hr;
        if (m_request.protocolClass) {
            hr = CoCreateInstance(*m_request.protocolClass, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IInternetProtocol, reinterpret_cast<void**>(&m_protocol));
            m_log.Write("CoCreateInstance", {CallLog::Text("class", ClassText(*m_request.protocolClass)),
                                             CallLog::Result("hr", hr)});
        } else {
            IInternetSession* session = nullptr;
            hr = CoInternetGetSession(0, &session, 0);
            if (SUCCEEDED(hr)) {
                const std::u16string url = platform::WideText(m_request.url);
                hr = session->CreateBinding(nullptr, url.c_str(), nullptr, nullptr, &m_protocol, 0);
                session->Release();
            }
            m_log.Write("CreateBinding",
                        {CallLog::Text("url", m_request.url), CallLog::Result("hr", hr),
                         CallLog::Text("protocol", m_protocol ? ProtocolClass(m_protocol) : "")});
        }
        m_outcome.result = hr;
        return SUCCEEDED(hr) && m_protocol;
    }

    bool Start() {
        const std::u16string url = platform::WideText(m_request.url);
        HRESULT hr = StartOnce(url);
        // The fallback is tried once, and not for a class the request names: there the refusal
        // itself becomes the result.
        if (hr == INET_E_USE_DEFAULT_PROTOCOLHANDLER && !m_request.protocolClass) {
            // The handler declines: the browser's own protocol takes the URL.
            m_protocol->Release();
            // Cleared so that, if the creation below fails, neither the check after it nor the
            // destructor uses the released object.
            m_protocol = nullptr;
            hr = CreateSystemProtocol(m_request.url, &m_protocol);
            m_log.Write("CreateSystemProtocol", {CallLog::Result("hr", hr)});
            if (SUCCEEDED(hr))
                hr = StartOnce(url);
        }
        if (m_protocol)
            m_outcome.protocol = ProtocolClass(m_protocol);
        // E_PENDING has the failure bit set, but here it means that the work goes on
        // asynchronously, so it must not end the binding.
        if (FAILED(hr) && hr != E_PENDING) {
            m_outcome.result = hr;
            return false;
        }
        return true;
    }

    HRESULT StartOnce(const std::u16string& url) {
        m_log.SetInStart(true);
        // The transaction is passed twice, as the sink and as the bind info. Notices the protocol
        // gives before Start returns wait in the queue until Drive takes them.
        const HRESULT hr = m_protocol->Start(url.c_str(), m_transaction, m_transaction, PI_FORCE_ASYNC, 0);
        m_log.SetInStart(false);
        m_log.Write("Start", {CallLog::Text("url", m_request.url), CallLog::Result("hr", hr)});
        return hr;
    }

    // Takes reports in order until the body has been read after the result.
    void Drive() {
        bool resulted = false;
        for (;;) {
            // The patience runs anew for each report, so a binding that keeps reporting may take
            // far longer in all.
            const std::optional<Report> report = m_transaction->Next(m_patience);
            if (!report) {
                m_log.Write("Timeout", {CallLog::Number("ms", m_patience.count())});
                // Nothing waits for the result that the abort may bring; E_ABORT stands as the
                // outcome, and Query and Finish still follow.
                Abort(E_ABORT);
                m_outcome.result = E_ABORT;
                return;
            }
            switch (report->kind) {
            case Report::Kind::Progress:
                if (report->status == BINDSTATUS_MIMETYPEAVAILABLE)
                    m_outcome.type = report->text;
                break;
            case Report::Kind::Switch: {
                // Continue takes a pointer to data it may change, so it gets a copy. The call
                // hands the protocol's own data back to it on the binding thread.
                PROTOCOLDATA data = report->data;
                const HRESULT hr = m_protocol->Continue(&data);
                m_log.Write("Continue", {CallLog::Result("hr", hr)});
                break;
            }
            case Report::Kind::Data:
                if (!m_ended)
                    ReadAvailable();
                break;
            case Report::Kind::Result:
                if (resulted)
                    break; // a second result is not the binding's
                resulted = true;
                m_outcome.result = report->result;
                m_outcome.error = report->error;
                // The result can come while bytes are still unread. If this Read gives E_PENDING,
                // the loop goes on and later data notices bring the rest.
                if (!m_ended)
                    ReadAvailable();
                break;
            }
            // Both are needed: after a cancel the body has ended, but the loop still waits for the
            // result that follows the abort.
            if (resulted && m_ended)
                return;
        }
    }

    // Reads until E_PENDING (more to come), S_FALSE or a failure (the end).
    void ReadAvailable() {
        std::vector<char> buffer(std::max<ULONG>(m_request.readSize, 48));
        for (;;) {
            ULONG got = 0;
            const HRESULT hr = m_protocol->Read(buffer.data(), static_cast<ULONG>(buffer.size()), &got);
            m_log.Write("Read", {CallLog::Number("size", static_cast<long long>(buffer.size())),
                                 CallLog::Result("hr", hr), CallLog::Number("read", got)});
            // The bytes are counted before the code is looked at, because a Read may deliver some
            // together with E_PENDING or S_FALSE.
            if (got > 0) {
                m_outcome.bytes += got;
                if (m_body)
                    std::fwrite(buffer.data(), 1, got, m_body);
            }
            // Tested after a whole Read, so the count may pass the limit: with a limit of 5000 and
            // full reads of 4096, the first leaves 4096 and the second aborts at 8192. A limit of
            // 0 aborts after the first Read, even an empty one.
            if (m_request.cancelAfter && m_outcome.bytes >= *m_request.cancelAfter && !m_aborted) {
                Abort(E_ABORT);
                m_ended = true;
                return;
            }
            if (hr == E_PENDING)
                return;
            if (hr != S_OK) {
                m_ended = true; // S_FALSE, or a failure that ends the body
                return;
            }
        }
    }

    void Abort(HRESULT reason) {
        m_aborted = true;
        const HRESULT hr = m_protocol->Abort(reason, 0);
        m_log.Write("Abort", {CallLog::Result("reason", reason), CallLog::Result("hr", hr)});
    }

    void Query() {
        IWinInetHttpInfo* info = nullptr;
        // A protocol without this interface leaves the status at 0 and the date empty.
        if (FAILED(m_protocol->QueryInterface(IID_IWinInetHttpInfo, reinterpret_cast<void**>(&info))) ||
            !info)
            return;
        // QueryInfo takes the room in size and writes the length used back into it, so it is set
        // again before each query.
        DWORD status = 0, size = sizeof status;
        HRESULT hr = info->QueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr,
                                     nullptr);
        m_log.Write("QueryInfo", {CallLog::Text("query", "status"), CallLog::Result("hr", hr),
                                  CallLog::Number("value", hr == S_OK ? status : 0)});
        if (hr == S_OK)
            m_outcome.status = status;
        char type[256] = {};
        size = sizeof type;
        hr = info->QueryInfo(HTTP_QUERY_CONTENT_TYPE, type, &size, nullptr, nullptr);
        m_log.Write("QueryInfo", {CallLog::Text("query", "type"), CallLog::Result("hr", hr),
                                  CallLog::Text("value", hr == S_OK ? type : "")});
        SYSTEMTIME modified{};
        size = sizeof modified;
        hr = info->QueryInfo(HTTP_QUERY_LAST_MODIFIED | HTTP_QUERY_FLAG_SYSTEMTIME, &modified, &size, nullptr,
                             nullptr);
        char date[INTERNET_RFC1123_BUFSIZE] = {};
        // The date was asked for as a SYSTEMTIME and is turned back into text here; if either step
        // fails, lastModified stays empty.
        if (hr == S_OK && InternetTimeFromSystemTimeA(&modified, INTERNET_RFC1123_FORMAT, date, sizeof date))
            m_outcome.lastModified = date;
        m_log.Write("QueryInfo", {CallLog::Text("query", "lastModified"), CallLog::Result("hr", hr),
                                  CallLog::Text("value", m_outcome.lastModified)});
        info->Release();
    }

    void Finish() {
        // The order matters: Terminate lets the protocol drop its hold on the sink and bind info,
        // and only Release may follow it.
        m_log.Write("UnlockRequest", {CallLog::Result("hr", m_protocol->UnlockRequest())});
        m_log.Write("Terminate", {CallLog::Result("hr", m_protocol->Terminate(0))});
        m_protocol->Release();
        m_protocol = nullptr;
        m_log.Write("Release", {});
    }

    const BindRequest& m_request;
    CallLog& m_log;
    std::FILE* m_body;
    const std::chrono::milliseconds m_patience;
    BindingTransaction* m_transaction;
    IInternetProtocol* m_protocol = nullptr;
    BindingOutcome m_outcome;
    // Set when Read reports the end of the body or the request's limit cancels it; from then on,
    // data notices no longer lead to a Read.
    bool m_ended = false;
    bool m_aborted = false;
};

} // namespace

BindingOutcome Bind(const BindRequest& request, CallLog& log, std::FILE* body,
                    std::chrono::milliseconds patience) {
    // The outcome is copied out before the temporary Driver is destroyed and gives up its
    // references.
    return Driver(request, log, body, patience).Run();
}

} // namespace vxbrowse
