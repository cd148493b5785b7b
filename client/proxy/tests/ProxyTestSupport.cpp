/*
 * Gives the proxy's tests their surroundings: registry values written before a manager reads them,
 * a window that collects status notices, connections that report their target, and plain socket
 * clients. StatusReceiver's window lives on its own thread; WindowProc adds each notice under
 * m_mutex and signals m_changed, and the Wait methods test the collected list under the same lock.
 * TargetConnection sends its target as a line and then holds the connection open, so a test can
 * check the mapping first and the shutdown afterwards.
 */
#include "client/proxy/tests/ProxyTestSupport.h"

#include "client/proxy/StatusNotice.h"
#include "comm/VPSocketStartup.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"

#include <platform/registry.h>

#include <algorithm>

namespace proxytest {

namespace {

std::string MappingKey(const char* pszProtocol) {
    return std::string("SOFTWARE\\Torlesk\\Client\\MAILSettings\\PortMapping\\") + pszProtocol;
}

HKEY CreateKey(HKEY hRoot, const std::string& path) {
    HKEY hKey = nullptr;
    // Opens the key if it exists and creates it otherwise, so the setters need no prepared
    // registry. The caller closes the handle.
    EXPECT_EQ(RegCreateKeyExA(hRoot, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    return hKey;
}

void SetValue(HKEY hRoot, const std::string& path, const std::string& name, DWORD dwType, const void* pData,
              DWORD cbData) {
    const HKEY hKey = CreateKey(hRoot, path);
    EXPECT_EQ(RegSetValueExA(hKey, name.c_str(), 0, dwType, static_cast<const BYTE*>(pData), cbData),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

} // namespace

void SetMapping(const char* pszProtocol, const std::string& name, const std::string& data) {
    // REG_SZ data includes its terminating NUL, hence the extra byte: "110" is stored as 4 bytes.
    SetValue(HKEY_CURRENT_USER, MappingKey(pszProtocol), name, REG_SZ, data.c_str(),
             static_cast<DWORD>(data.size() + 1));
}

void SetMappingValue(const char* pszProtocol, const std::string& name, DWORD dwType,
                     const std::string& bytes) {
    // Stores exactly the bytes given, with no NUL added, so a test can write data of any type or
    // an unterminated string.
    SetValue(HKEY_CURRENT_USER, MappingKey(pszProtocol), name, dwType, bytes.data(),
             static_cast<DWORD>(bytes.size()));
}

void DeleteMapping(const char* pszProtocol, const std::string& name) {
    const HKEY hKey = CreateKey(HKEY_CURRENT_USER, MappingKey(pszProtocol));
    // The result is ignored, so deleting a value that does not exist is no failure.
    RegDeleteValueA(hKey, name.c_str());
    RegCloseKey(hKey);
}

void SetClientDword(const char* pszKey, const char* pszName, DWORD dwValue) {
    SetValue(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Torlesk\\Client\\") + pszKey, pszName, REG_DWORD,
             &dwValue, sizeof dwValue);
}

void SetClientString(const char* pszKey, const char* pszName, const std::string& value) {
    SetValue(HKEY_LOCAL_MACHINE, std::string("SOFTWARE\\Torlesk\\Client\\") + pszKey, pszName, REG_SZ,
             value.c_str(), static_cast<DWORD>(value.size() + 1));
}

USHORT FreePort() {
    return vxtest::FreeLoopbackPort();
}

StatusReceiver::StatusReceiver() {
    m_thread = std::thread([this] { Pump(); });
    std::unique_lock lock(m_mutex);
    // Returns once Pump has published its window; a notice posted before that would have no window
    // to reach.
    EXPECT_TRUE(m_changed.wait_for(lock, vxtest::kPatience, [this] { return m_bReady; }));
}

StatusReceiver::~StatusReceiver() {
    if (m_hWnd)
        PostMessageA(m_hWnd, WM_CLOSE, 0, 0);
    // WM_CLOSE makes DefWindowProcA destroy the window on its own thread; WM_DESTROY then posts
    // the quit message that ends Pump's loop. Without that chain this join would not return.
    m_thread.join();
}

void StatusReceiver::Pump() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ProxyTestStatusWindow";
    // The class stays registered after a receiver is gone, so a later one in the same process
    // fails here and simply uses the existing class.
    RegisterClassA(&wc);
    const HWND hWnd = CreateWindowExA(0, wc.lpszClassName, VP_MAIN_WINDOW_CAPTION, WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, wc.hInstance, nullptr);
    // Must come before m_bReady is set: WindowProc finds its object through this pointer and drops
    // to the default handling while it is null, as it is for the messages sent during creation.
    SetWindowLongPtrA(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
        std::lock_guard lock(m_mutex);
        m_hWnd = hWnd;
        // Set even when the window could not be created, so the constructor does not sit out its
        // whole wait.
        m_bReady = true;
    }
    m_changed.notify_all();
    if (!hWnd)
        return;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
}

LRESULT CALLBACK StatusReceiver::WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    auto* pThis = reinterpret_cast<StatusReceiver*>(GetWindowLongPtrA(hWnd, GWLP_USERDATA));
    if (uMsg == VP_WM_STATUS && pThis) {
        {
            std::lock_guard lock(pThis->m_mutex);
            pThis->m_notices.push_back({StatusKind(wParam), StatusServerIndex(wParam), lParam});
        }
        pThis->m_changed.notify_all();
        return 0;
    }
    if (uMsg == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

std::vector<StatusReceiver::Notice> StatusReceiver::Notices() {
    std::lock_guard lock(m_mutex);
    return m_notices;
}

bool StatusReceiver::WaitUntil(const std::function<bool(const std::vector<Notice>&)>& condition) {
    std::unique_lock lock(m_mutex);
    // The condition runs with m_mutex held and sees the whole list, so notices that came before
    // the call count too. It must use its argument and not call Notices(), which would lock the
    // same mutex again.
    return m_changed.wait_for(lock, vxtest::kPatience, [&] { return condition(m_notices); });
}

bool StatusReceiver::WaitFor(int nKind, int nIndex, LPARAM lParam) {
    return WaitUntil([&](const std::vector<Notice>& notices) {
        return std::any_of(notices.begin(), notices.end(), [&](const Notice& notice) {
            return notice.nKind == nKind && notice.nIndex == nIndex && notice.lParam == lParam;
        });
    });
}

bool StatusReceiver::WaitForCount(int nKind, size_t n, std::optional<LPARAM> lParam) {
    return WaitUntil([&](const std::vector<Notice>& notices) {
        return static_cast<size_t>(std::count_if(notices.begin(), notices.end(), [&](const Notice& notice) {
                   // Without an lParam, every notice of the kind counts.
                   return notice.nKind == nKind && (!lParam || notice.lParam == *lParam);
               })) >= n;
    });
}

std::atomic<int> TargetConnection::s_nLive{0};

TargetConnection::TargetConnection(VP_ConnectionManager* pMgr, bool bIgnoreStop)
    : VP_Connection(pMgr), m_bIgnoreStop(bIgnoreStop) {
    ++s_nLive;
}

TargetConnection::~TargetConnection() {
    --s_nLive;
}

HRESULT TargetConnection::PostStatus(int nKind, LPARAM lParam) {
    return PostStatusNotice(nKind, 1, lParam) ? S_OK : S_FALSE;
}

HRESULT TargetConnection::Main() {
    const std::string line = std::string(m_sTargetHost) + ":" + std::to_string(m_dwTargetPort) + "\r\n";
    ULONG cbWritten = 0;
    m_pClientSocket->Write(line.data(), static_cast<ULONG>(line.size()), &cbWritten);
    m_pClientSocket->EventSelect(FD_CLOSE);
    HANDLE hClient = nullptr;
    m_pClientSocket->GetEventHandle(&hClient);
    const HANDLE handles[] = {hClient, m_evStop.GetHandle()};
    // The client's event stands first so that a count of 1 leaves the stop event out; a stubborn
    // connection then wakes only on its caller's close.
    WaitForMultipleObjects(m_bIgnoreStop ? 1 : 2, handles, FALSE, INFINITE);
    CloseHandle(hClient);
    m_pClientSocket->Close();
    // Comes last: no member is used once the manager has been told to remove this connection.
    m_pMgr->RemoveConnection(this);
    return S_OK;
}

VP_Connection* CreateTargetConnection(VP_ConnectionManager* pMgr) {
    return new TargetConnection(pMgr, false);
}

VP_Connection* CreateStubbornConnection(VP_ConnectionManager* pMgr) {
    return new TargetConnection(pMgr, true);
}

void ProxyTest::SetUp() {
    // A fatal failure in SetUp keeps the test body from running.
    ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
}

bool WaitListening(VP_ConnectionManager& manager, DWORD dwPort) {
    return vxtest::Eventually([&] {
        const auto listeners = manager.GetListeners();
        return std::any_of(listeners.begin(), listeners.end(), [&](const VP_ListenerInfo& info) {
            // An entry that is listed but not yet listening does not count. WaitGone is stricter
            // than the opposite of this: it wants no entry for the port at all.
            return info.dwPort == dwPort && info.bListening;
        });
    });
}

bool WaitGone(VP_ConnectionManager& manager, DWORD dwPort) {
    return vxtest::Eventually([&] {
        const auto listeners = manager.GetListeners();
        return std::none_of(listeners.begin(), listeners.end(),
                            [&](const VP_ListenerInfo& info) { return info.dwPort == dwPort; });
    });
}

vxtest::ScopedSocket Connect(USHORT nPort) {
    vxtest::ScopedSocket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    // A fault shows as a failed read, not as a test that hangs.
    const DWORD dwPatience = static_cast<DWORD>(vxtest::kPatience.count());
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&dwPatience),
               sizeof dwPatience);
    const sockaddr_in addr = vxtest::Loopback(nPort);
    EXPECT_EQ(connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0) << WSAGetLastError();
    return client;
}

std::string RefusedCallerReceives(USHORT nPort, const char* pszSource) {
    vxtest::ScopedSocket client(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in source = vxtest::Loopback(0);
    // Binding to this address makes the listener see it as the caller's; port 0 lets the system
    // choose the source port.
    source.sin_addr.s_addr = inet_addr(pszSource);
    EXPECT_EQ(bind(client, reinterpret_cast<const sockaddr*>(&source), sizeof source), 0);
    const sockaddr_in addr = vxtest::Loopback(nPort);
    // The refusal's reset may come before the connect has reported its
    // success; either way the caller gets nothing.
    if (connect(client, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
        return "";
    }
    return RecvToClose(client);
}

std::string RecvToClose(vxtest::ScopedSocket& s) {
    std::string data;
    char buffer[16384];
    for (;;) {
        const int n = recv(s, buffer, sizeof buffer, 0);
        // An orderly close, a reset and a receive timeout all end the loop alike, and the caller
        // gets what came before. Its socket is closed on return.
        if (n <= 0) {
            s.Reset();
            return data;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
}

std::string RecvLine(SOCKET s) {
    std::string line;
    char ch = 0;
    // Reads single bytes so that nothing behind the LF is taken from the socket; a following
    // RecvToClose still gets it. If the peer closes first, the part so far is returned without an
    // LF.
    while (recv(s, &ch, 1, 0) == 1) {
        line += ch;
        if (ch == '\n')
            break;
    }
    return line;
}

std::string CaseName(std::string_view text) {
    constexpr size_t kMax = 60;
    std::string name;
    for (char ch : text.substr(0, kMax))
        name += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F ? '?' : ch;
    if (text.size() > kMax)
        name += "...";
    return name.empty() ? "(empty)" : name;
}

} // namespace proxytest
