// A protocol class for vxbrowse's tests. Its body tells what the host gave
// it (verb, body, bind strings, the negotiated headers), and it reports as
// the accelerated protocols do: the type and the first data inside Start,
// the rest and the result from a thread of its own. A Read on that thread
// fails, so a host that reads from the reporting thread loses the body.

#include <platform/code_pages.h>
#include <platform/kernel.h>
#include <platform/urlmon.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

// {9A3C4E10-7B2D-4F61-8E55-3D2C1B0A9F11}
constexpr CLSID kTestProtocol = {
    0x9A3C4E10, 0x7B2D, 0x4F61, {0x8E, 0x55, 0x3D, 0x2C, 0x1B, 0x0A, 0x9F, 0x11}};
// Asked for through GetBindString like the BINDSTRING_ types; the answer becomes the qf line of
// the body.
constexpr ULONG kQualityFactor = 1000;

// Joins the strings of one type with commas, or gives "none" when the host refuses the type. The
// caller of GetBindString owns the strings, so each is freed once copied. room must not exceed the
// 40 slots of texts; Start asks for 1 or 30.
std::string BindStrings(IInternetBindInfo* info, ULONG type, ULONG room) {
    LPOLESTR texts[40] = {};
    ULONG fetched = 0;
    if (FAILED(info->GetBindString(type, texts, room, &fetched)))
        return "none";
    std::string joined;
    for (ULONG i = 0; i < fetched; ++i) {
        joined += (i ? "," : "") + platform::NarrowText(texts[i]);
        CoTaskMemFree(texts[i]);
    }
    return joined;
}

// Reaches the host's negotiation as a protocol does: from the sink to IServiceProvider, from there
// to IHttpNegotiate. The text is "none" when either step fails, empty when the host adds no
// headers, else the headers it adds.
std::string Negotiated(IInternetProtocolSink* sink, LPCWSTR url) {
    IServiceProvider* services = nullptr;
    std::string headers = "none";
    if (FAILED(sink->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))))
        return headers;
    IHttpNegotiate* negotiate = nullptr;
    if (SUCCEEDED(services->QueryService(SID_IHttpNegotiate, IID_IHttpNegotiate,
                                         reinterpret_cast<void**>(&negotiate)))) {
        LPWSTR additional = nullptr;
        negotiate->BeginningTransaction(url, nullptr, 0, &additional);
        headers = additional ? platform::NarrowText(additional) : "";
        CoTaskMemFree(additional);
        negotiate->Release();
    }
    services->Release();
    return headers;
}

// Serves one binding. Start publishes the first third of the body on the caller's thread, then
// m_reporter publishes the whole and reports the result, while Read hands out m_data from m_offset
// on. m_mutex guards those two, since the reporter replaces the data while the host may be
// reading.
class TestProtocol final : public IInternetProtocol {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IInternetProtocolRoot || riid == IID_IInternetProtocol) {
            *ppv = static_cast<IInternetProtocol*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    STDMETHODIMP_(ULONG) Release() override {
        // The decremented value is kept in a local, because the object must not be touched after
        // the delete.
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

    STDMETHODIMP Start(LPCWSTR szUrl, IInternetProtocolSink* sink, IInternetBindInfo* info, DWORD,
                       HANDLE_PTR) override {
        DWORD flags = 0;
        BINDINFO bind{};
        bind.cbSize = sizeof bind;
        info->GetBindInfo(&flags, &bind);
        std::string body;
        if (bind.stgmedData.tymed == TYMED_HGLOBAL && bind.stgmedData.hGlobal) {
            if (const void* data = GlobalLock(bind.stgmedData.hGlobal)) {
                // Copied by the length the host gives, since a global block may be larger than
                // asked for and the body need not end in a zero.
                body.assign(static_cast<const char*>(data), bind.cbstgmedData);
                GlobalUnlock(bind.stgmedData.hGlobal);
            }
        }
        // Taken before ReleaseBindInfo, after which the contents of bind are no longer valid.
        const DWORD verb = bind.dwBindVerb;
        ReleaseBindInfo(&bind);
        std::string text = "verb=" + std::to_string(verb) + "\nbody=" + body +
                           "\nqf=" + BindStrings(info, kQualityFactor, 1) +
                           "\naccept=" + BindStrings(info, BINDSTRING_ACCEPT_MIMES, 30) +
                           "\npostmime=" + BindStrings(info, BINDSTRING_POST_DATA_MIME, 1) + "\ncontext=" +
                           (BindStrings(info, BINDSTRING_PTR_BIND_CONTEXT, 1) == "none" ? "no" : "yes") +
                           "\nheaders=" + Negotiated(sink, szUrl) + "\n";
        // The dots fill the text up to a multiple of 1000 and the end marker adds five bytes: 216
        // bytes get 19784 dots and become 20005. The first third, 6668 bytes, then stops among the
        // dots, well before the marker that Read looks for.
        text += std::string(20000 - text.size() % 1000, '.') + "\nend\n";
        {
            std::lock_guard lock(m_mutex);
            m_data = text.substr(0, text.size() / 3); // the rest comes from the thread
        }
        m_sink = sink;
        // The sink is used after Start returns, so it needs a reference of its own; Terminate or
        // the destructor gives it back.
        m_sink->AddRef();
        m_sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, u"text/plain");
        m_sink->ReportData(BSCF_FIRSTDATANOTIFICATION, static_cast<ULONG>(text.size() / 3),
                           static_cast<ULONG>(text.size()));
        // This reference belongs to the thread and is taken before it starts, so the object
        // outlives the last report even if the host lets go early.
        AddRef();
        m_reporter = std::thread([this, text] {
            // Stored before this thread's first report, so that a Read made from inside a report
            // is recognised and refused.
            m_reporterId = std::this_thread::get_id();
            {
                std::lock_guard lock(m_mutex);
                // The full text begins with the third already published, so m_offset still points
                // at the next unread byte.
                m_data = text;
            }
            m_sink->ReportData(BSCF_INTERMEDIATEDATANOTIFICATION, static_cast<ULONG>(text.size()),
                               static_cast<ULONG>(text.size()));
            m_sink->ReportData(BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE,
                               static_cast<ULONG>(text.size()), static_cast<ULONG>(text.size()));
            m_sink->ReportResult(S_OK, 0, nullptr);
            Release();
        });
        return S_OK;
    }
    STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
    STDMETHODIMP Terminate(DWORD) override {
        // The reporter uses m_sink until its last report, so it is waited for before the sink is
        // released. A thread cannot join itself, hence the check for a call from the reporter.
        if (m_reporter.joinable() && m_reporter.get_id() != std::this_thread::get_id())
            m_reporter.join();
        if (m_sink) {
            m_sink->Release();
            m_sink = nullptr;
        }
        return S_OK;
    }
    STDMETHODIMP Suspend() override { return E_NOTIMPL; }
    STDMETHODIMP Resume() override { return E_NOTIMPL; }
    STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
        *pcbRead = 0;
        // Until the reporter runs, the id is the empty one, which equals no running thread's, so
        // this refuses nobody else.
        if (std::this_thread::get_id() == m_reporterId)
            return E_UNEXPECTED;
        std::lock_guard lock(m_mutex);
        const size_t count = std::min<size_t>(cb, m_data.size() - m_offset);
        std::memcpy(pv, m_data.data() + m_offset, count);
        m_offset += count;
        *pcbRead = static_cast<ULONG>(count);
        if (count)
            return S_OK;
        // With nothing left to copy, the end marker tells the end of the body (S_FALSE) from a
        // pause before the reporter's data (E_PENDING).
        return m_data.ends_with("end\n") ? S_FALSE : E_PENDING;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
    STDMETHODIMP UnlockRequest() override { return S_OK; }

private:
    // The last Release may be the reporter's own, which puts this destructor on that thread. It
    // then detaches, as it cannot join itself, and destroying a joinable std::thread would end the
    // process.
    ~TestProtocol() {
        if (m_reporter.joinable())
            m_reporter.get_id() == std::this_thread::get_id() ? m_reporter.detach() : m_reporter.join();
        if (m_sink)
            m_sink->Release();
    }

    std::atomic<ULONG> m_references{1};
    IInternetProtocolSink* m_sink = nullptr;
    std::thread m_reporter;
    std::atomic<std::thread::id> m_reporterId{};
    std::mutex m_mutex;
    std::string m_data;
    size_t m_offset = 0;
};

// One static object serves every request for the class, so it is not counted: AddRef and Release
// return constants, and QueryInterface hands out the pointer without adding a reference.
class Factory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        auto* protocol = new TestProtocol;
        const HRESULT hr = protocol->QueryInterface(riid, ppv);
        // Drops the reference the object was created with. After a successful query the caller's
        // reference keeps it alive; after a failed one this deletes it.
        protocol->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    if (rclsid != kTestProtocol)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}
STDAPI DllCanUnloadNow() {
    // Refusing to unload keeps g_factory and the code of a reporter that may still be running in
    // memory.
    return S_FALSE;
}
STDAPI DllRegisterServer() {
    return S_OK;
}
STDAPI DllUnregisterServer() {
    return S_OK;
}
