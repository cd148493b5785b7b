// The process's internet session: the namespace table (scheme to class
// factory) through which a host finds the protocol object for a URL.
#include "urlmon/system_protocol.h"
#include "wininet/ascii_text.h"
#include "wininet/url_split.h"

#include <platform/code_pages.h>
#include <platform/urlmon.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Schemes are stored and compared in this lower-case form, so the lookups can use plain ==. A null
// text becomes an empty string.
std::string LowerNarrow(LPCWSTR text) {
    return text ? platform::AsciiLower(platform::NarrowText(text)) : std::string();
}

// Registered factories are searched before the system's own, so a host can take over even "http".
// m_mutex guards the table only; calls that may run a factory's own code for long or call back,
// CreateInstance and the table's Release, are made without it.
class InternetSession final : public IInternetSession {
public:
    static InternetSession& Instance() {
        static InternetSession session;
        return session;
    }

    // One object for the process's life: references are not counted.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv)
            return E_POINTER;
        *ppv = riid == IID_IUnknown || riid == IID_IInternetSession ? static_cast<IInternetSession*>(this)
                                                                    : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP RegisterNameSpace(IClassFactory* pCF, REFCLSID, LPCWSTR pwzProtocol, ULONG, const LPCWSTR*,
                                   DWORD) override {
        if (!pCF || !pwzProtocol || !*pwzProtocol)
            return E_INVALIDARG;
        // The table's own reference, given back by UnregisterNameSpace. Registering the same pair
        // twice makes two entries with a reference each.
        pCF->AddRef();
        std::lock_guard lock(m_mutex);
        // The newest entry goes first and so wins: with A and then B registered for "foo",
        // CreateBinding uses B, and A again once B is unregistered.
        m_spaces.insert(m_spaces.begin(), NameSpace{LowerNarrow(pwzProtocol), pCF});
        return S_OK;
    }

    STDMETHODIMP UnregisterNameSpace(IClassFactory* pCF, LPCWSTR pszProtocol) override {
        const std::string scheme = LowerNarrow(pszProtocol);
        IClassFactory* released = nullptr;
        {
            std::lock_guard lock(m_mutex);
            const auto found = std::find_if(m_spaces.begin(), m_spaces.end(), [&](const NameSpace& space) {
                return space.factory == pCF && space.scheme == scheme;
            });
            if (found == m_spaces.end())
                return E_INVALIDARG;
            // The pointer is copied out first because erase() invalidates the iterator. Just one
            // entry goes, the newest that matches both factory and scheme.
            released = found->factory;
            m_spaces.erase(found);
        }
        released->Release(); // outside the lock: the factory's end may call back
        return S_OK;
    }

    STDMETHODIMP RegisterMimeFilter(IClassFactory*, REFCLSID, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP UnregisterMimeFilter(IClassFactory*, LPCWSTR) override { return E_NOTIMPL; }

    STDMETHODIMP CreateBinding(IUnknown*, LPCWSTR szUrl, IUnknown* pUnkOuter, IUnknown** ppUnk,
                               IInternetProtocol** ppOInetProt, DWORD) override {
        if (!szUrl || !ppOInetProt)
            return E_INVALIDARG;
        *ppOInetProt = nullptr;
        // The outputs are cleared before the later checks, so a failed call leaves no stale
        // pointer. *ppUnk stays null on success too.
        if (ppUnk)
            *ppUnk = nullptr;
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        // Lower-casing the whole URL does no harm to its path, as only the scheme is used here;
        // the new object gets its URL later, through Start.
        const std::string url = LowerNarrow(szUrl);
        const auto parts = platform::SplitUrl(url);
        if (!parts)
            return INET_E_UNKNOWN_PROTOCOL;
        IClassFactory* factory = nullptr;
        {
            std::lock_guard lock(m_mutex);
            for (const NameSpace& space : m_spaces) {
                if (space.scheme == parts->scheme) {
                    factory = space.factory;
                    // Taken under the lock: otherwise another thread could unregister the factory
                    // and drop its last reference before CreateInstance runs.
                    factory->AddRef();
                    break;
                }
            }
        }
        if (!factory)
            factory = platform::SystemProtocolFactory(parts->scheme);
        if (!factory)
            return INET_E_UNKNOWN_PROTOCOL;
        const HRESULT hr =
            factory->CreateInstance(nullptr, IID_IInternetProtocol, reinterpret_cast<void**>(ppOInetProt));
        // Balances the reference from the table. For a system factory, whose Release only returns
        // 1, it changes nothing.
        factory->Release();
        return hr;
    }

    STDMETHODIMP SetSessionOption(DWORD, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetSessionOption(DWORD, LPVOID, DWORD*, DWORD) override { return E_NOTIMPL; }

private:
    struct NameSpace {
        std::string scheme;
        IClassFactory* factory; // one reference
    };

    std::mutex m_mutex;
    std::vector<NameSpace> m_spaces;
};

} // namespace

HRESULT CoInternetGetSession(DWORD, IInternetSession** ppIInternetSession, DWORD) {
    if (!ppIInternetSession)
        return E_INVALIDARG;
    *ppIInternetSession = &InternetSession::Instance();
    // No AddRef is needed for the pointer handed out, since the session's counts are constants and
    // a caller's Release cannot end it.
    return S_OK;
}
