// A stand-in for VxPanel's settings user interface (ClientDlgServer) while
// the settings library does not exist: a module the tests register as the
// class, whose ShowModalDlg does what the environment says instead of
// showing the sheet, as a user's changes would:
//
//   VX_TEST_SETTINGS="result=<n> [port=<n>] [qf=<n>] [user=<text>]"
//
// port: HTTPSettings ClientPort; qf: ThinClient QF; user: RadiusAuth UserID
// (all under HKEY_LOCAL_MACHINE\SOFTWARE\Torlesk). Each call appends
// "shown" to the file VX_TEST_SETTINGS_LOG names.
#include "panel/IClientDlgServer.h"

#include <platform/registry.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Creates the key when it is missing, so a test need not prepare it; when that fails, nothing is
// written and ShowModalDlg goes on with its next word.
void SetNumber(const char* key, const char* name, DWORD value) {
    HKEY hKey = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &hKey) != ERROR_SUCCESS)
        return;
    RegSetValueExA(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(hKey);
}

void SetText(const char* key, const char* name, const std::string& text) {
    HKEY hKey = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, key, &hKey) != ERROR_SUCCESS)
        return;
    // The size counts the terminating null, which is part of REG_SZ data: "bob" goes in as 4
    // bytes.
    RegSetValueExA(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(hKey);
}

// CreateInstance makes a new one for each call; it starts with its creator's reference and deletes
// itself when the last one is released.
class SettingsServer final : public IClientDlgServer {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IClientDlgServer) {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied first, since m_refs is gone once the object has deleted itself.
        const ULONG refs = --m_refs;
        if (!refs)
            delete this;
        return refs;
    }

    // Takes the script's words in order and writes each change to the registry before returning,
    // so the caller finds the new values right after the call. With "result=0 port=8080"
    // ClientPort becomes 8080 and S_OK comes back; without a result word the answer stays 1
    // (S_FALSE). Unknown words are passed over.
    STDMETHODIMP ShowModalDlg(HWND) override {
        if (const char* log = std::getenv("VX_TEST_SETTINGS_LOG"))
            std::ofstream(log, std::ios::app) << "shown\n";
        const char* script = std::getenv("VX_TEST_SETTINGS");
        // Words are split at white space, so a user text cannot hold a blank.
        std::istringstream words(script ? script : "result=1");
        HRESULT hr = 1;
        for (std::string word; words >> word;) {
            const size_t equals = word.find('=');
            const std::string name = word.substr(0, equals);
            // Only the first '=' splits, so "user=a=b" gives the value "a=b".
            const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
            if (name == "result")
                hr = static_cast<HRESULT>(std::strtol(value.c_str(), nullptr, 0));
            else if (name == "port")
                SetNumber("SOFTWARE\\Torlesk\\Client\\HTTPSettings", "ClientPort", std::stoul(value));
            else if (name == "qf")
                SetNumber("SOFTWARE\\Torlesk\\ThinClient", "QF", std::stoul(value));
            else if (name == "user")
                SetText("SOFTWARE\\Torlesk\\Client\\RadiusAuth", "UserID", value);
        }
        return hr;
    }
    STDMETHODIMP ShowTrayMenu(long, long, long, long, long, HWND, long, long, long, long, HBITMAP) override {
        return E_NOTIMPL;
    }

private:
    ULONG m_refs = 1;
};

// Its one object, g_factory, is static, so the counts are fixed and QueryInterface takes no
// reference: no Release can end it.
class Factory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* pOuter, REFIID riid, void** ppv) override {
        *ppv = nullptr;
        if (pOuter)
            return CLASS_E_NOAGGREGATION;
        auto* server = new SettingsServer;
        // A granted interface raises the count to 2 and the Release below leaves 1, the caller's;
        // after a refusal that Release deletes the server and *ppv stays null.
        const HRESULT hr = server->QueryInterface(riid, ppv);
        server->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    *ppv = nullptr;
    if (rclsid != CLSID_ClientDlgServer)
        return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, ppv);
}

// Refuses every unload, so the code behind g_factory and any server still held stays loaded;
// LockServer therefore has nothing to count.
STDAPI DllCanUnloadNow() {
    return S_FALSE;
}
