/*
 * Checks which object a URL or a class identifier leads to, and what ReleaseBindInfo leaves
 * behind. The session test registers two counting factories and judges the outcome from outside:
 * created shows whose factory ran, ClassOf tells a system protocol from a handler, and references
 * shows whether the session still holds a factory. The other tests need no session: one creates
 * the system protocols by class, the other fills a BINDINFO with owned memory and releases it.
 */
#include <platform/urlmon.h>

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A namespace handler's factory that counts its objects and references; its
// objects are protocols that do nothing.
struct HandlerFactory final : IClassFactory {
    struct Handler final : IInternetProtocol {
        explicit Handler(HandlerFactory& owner) : owner(owner) {}
        // Refusing IPersist is what lets ClassOf tell these objects from the system protocols.
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            *ppv = riid == IID_IUnknown || riid == IID_IInternetProtocol ? this : nullptr;
            return *ppv ? (AddRef(), S_OK) : E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
        STDMETHODIMP_(ULONG) Release() override {
            // The count is copied to a local because the member is gone once the object has
            // deleted itself.
            const ULONG left = --references;
            if (left == 0)
                delete this;
            return left;
        }
        STDMETHODIMP Start(LPCWSTR, IInternetProtocolSink*, IInternetBindInfo*, DWORD, HANDLE_PTR) override {
            return S_OK;
        }
        STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
        STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
        STDMETHODIMP Terminate(DWORD) override { return S_OK; }
        STDMETHODIMP Suspend() override { return E_NOTIMPL; }
        STDMETHODIMP Resume() override { return E_NOTIMPL; }
        STDMETHODIMP Read(void*, ULONG, ULONG*) override { return S_FALSE; }
        STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
        STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
        STDMETHODIMP UnlockRequest() override { return S_OK; }
        HandlerFactory& owner;
        // Starts at one for whoever called new; CreateInstance gives that reference up again.
        std::atomic<ULONG> references{1};
    };

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        return *ppv ? (AddRef(), S_OK) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Does not delete at zero, since the factories live on the test's stack and their counts are
    // read after the session has let go.
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** ppv) override {
        ++created;
        // The new object starts with one reference, QueryInterface makes it two and the Release
        // below leaves one for the caller. If the interface is refused, that same Release takes
        // the count to zero and frees the object.
        auto* handler = new Handler(*this);
        const HRESULT hr = handler->QueryInterface(riid, ppv);
        handler->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    // The first reference stands for the test itself, so a count of 1 means that the session holds
    // nothing.
    std::atomic<ULONG> references{1};
    int created = 0;
};

// {57F271A4-5674-41EB-A10A-1BE090A2FC6D}: any class identifier will do.
constexpr CLSID kHandlerClass = {
    0x57F271A4, 0x5674, 0x41EB, {0xA1, 0x0A, 0x1B, 0xE0, 0x90, 0xA2, 0xFC, 0x6D}};

// The class a system protocol tells through IPersist; GUID_NULL for a handler.
CLSID ClassOf(IInternetProtocol* protocol) {
    IPersist* persist = nullptr;
    CLSID clsid = GUID_NULL;
    // A handler fails this query, so clsid keeps its initial GUID_NULL.
    if (SUCCEEDED(protocol->QueryInterface(IID_IPersist, reinterpret_cast<void**>(&persist)))) {
        persist->GetClassID(&clsid);
        persist->Release();
    }
    return clsid;
}

TEST(InternetSession, RegisteredSchemesGoToTheirHandlerAndOthersToTheSystemProtocols) {
    IInternetSession* session = nullptr;
    ASSERT_EQ(CoInternetGetSession(0, &session, 0), S_OK);
    HandlerFactory first, second;
    ASSERT_EQ(session->RegisterNameSpace(&first, kHandlerClass, u"http", 0, nullptr, 0), S_OK);
    ASSERT_EQ(session->RegisterNameSpace(&first, kHandlerClass, u"vcrop", 0, nullptr, 0), S_OK);
    // Registered in capitals to show that schemes are compared without case: it has to win over
    // the first factory's "http" in the table below.
    ASSERT_EQ(session->RegisterNameSpace(&second, kHandlerClass, u"HTTP", 0, nullptr, 0), S_OK);
    // One reference of the test's own plus one each for "http" and "vcrop".
    EXPECT_EQ(first.references, 3u) << "the session holds each registration";

    const struct {
        const char16_t* url;
        HandlerFactory* handler; // nullptr: a system protocol
        CLSID clsid;
    } cases[] = {
        {u"http://origin/page", &second, GUID_NULL}, // the latest registration of a scheme comes first
        {u"VCROP://server/img", &first, GUID_NULL},
        {u"https://origin/", nullptr, CLSID_HttpSProtocol},
        {u"ftp://files/pub", nullptr, CLSID_FtpProtocol},
    };
    for (const auto& c : cases) {
        IInternetProtocol* protocol = nullptr;
        // The factories keep counting across cases, so each case compares with the count just
        // before its own binding.
        const int before = c.handler ? c.handler->created : 0;
        ASSERT_EQ(session->CreateBinding(nullptr, c.url, nullptr, nullptr, &protocol, 0), S_OK);
        if (c.handler) {
            EXPECT_EQ(c.handler->created, before + 1) << "a new object for each binding";
        }
        // The https case also shows that a registration for "http" does not catch a longer scheme
        // that begins with the same letters.
        EXPECT_EQ(ClassOf(protocol), c.clsid);
        protocol->Release();
    }
    IInternetProtocol* protocol = nullptr;
    // A scheme that nobody serves and a text without a scheme end in the same error.
    EXPECT_EQ(session->CreateBinding(nullptr, u"gopher://old/", nullptr, nullptr, &protocol, 0),
              INET_E_UNKNOWN_PROTOCOL);
    EXPECT_EQ(session->CreateBinding(nullptr, u"no scheme", nullptr, nullptr, &protocol, 0),
              INET_E_UNKNOWN_PROTOCOL);

    // Unregistering takes the factory's own registration of that scheme only.
    EXPECT_EQ(session->UnregisterNameSpace(&second, u"http"), S_OK);
    EXPECT_EQ(second.references, 1u);
    EXPECT_EQ(session->UnregisterNameSpace(&second, u"http"), E_INVALIDARG);
    ASSERT_EQ(session->CreateBinding(nullptr, u"http://origin/", nullptr, nullptr, &protocol, 0), S_OK);
    EXPECT_EQ(ClassOf(protocol), GUID_NULL) << "the first factory's registration is still there";
    protocol->Release();
    // Both registrations must go before the test ends, or the session would keep pointers to
    // factories on a stack frame that no longer exists.
    EXPECT_EQ(session->UnregisterNameSpace(&first, u"http"), S_OK);
    EXPECT_EQ(session->UnregisterNameSpace(&first, u"vcrop"), S_OK);
    EXPECT_EQ(first.references, 1u);
}

TEST(BuiltinClasses, TheSystemProtocolsNeedNoRegistration) {
    for (const CLSID& clsid : {CLSID_HttpProtocol, CLSID_HttpSProtocol, CLSID_FtpProtocol}) {
        IInternetProtocol* protocol = nullptr;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetProtocol,
                                   reinterpret_cast<void**>(&protocol)),
                  S_OK);
        EXPECT_EQ(ClassOf(protocol), clsid);
        protocol->Release();
    }
    IClassFactory* factory = nullptr;
    // The class is known, but the context asks for a server in another process, so the lookup must
    // fail.
    EXPECT_EQ(CoGetClassObject(CLSID_HttpProtocol, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              REGDB_E_CLASSNOTREG)
        << "still only in process";
}

TEST(BindInfo, ReleaseFreesWhatItOwnsAndKeepsItsSize) {
    BINDINFO info{};
    info.cbSize = sizeof info;
    // The two blocks come from different allocators, task memory here and global memory for the
    // medium, so the release has to free each in its own way.
    info.szExtraInfo = static_cast<LPWSTR>(CoTaskMemAlloc(8));
    info.stgmedData.tymed = TYMED_HGLOBAL;
    info.stgmedData.hGlobal = GlobalAlloc(GMEM_FIXED, 16);
    info.cbstgmedData = 16;
    ReleaseBindInfo(&info); // the sanitizer's leak check sees anything left
    // The size stays valid, so the structure can be filled again without setting it anew.
    EXPECT_EQ(info.cbSize, sizeof info);
    EXPECT_EQ(info.stgmedData.tymed, TYMED_NULL);
    EXPECT_EQ(info.cbstgmedData, 0u);
}

} // namespace
