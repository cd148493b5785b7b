#pragma once

// What the local proxy's tests share: the registry values the manager reads,
// a receiver of the status notices with the main window's caption, a small
// connection that tells its caller which listener took it, and loopback
// clients through the platform's Winsock calls.

#include "client/proxy/VP_Connection.h"
#include "client/proxy/VP_ConnectionManager.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace proxytest {

// HKCU ...\PortMapping\<protocol> value name = data (REG_SZ).
void SetMapping(const char* pszProtocol, const std::string& name, const std::string& data);
// The same key, a value of another type.
void SetMappingValue(const char* pszProtocol, const std::string& name, DWORD dwType,
                     const std::string& bytes);
void DeleteMapping(const char* pszProtocol, const std::string& name);
// HKLM SOFTWARE\Torlesk\Client\<key> value name.
void SetClientDword(const char* pszKey, const char* pszName, DWORD dwValue);
void SetClientString(const char* pszKey, const char* pszName, const std::string& value);

// A port of 127.0.0.1 nothing listens on now, for the proxy's listeners:
// outside the ephemeral range, where the other tests' outgoing connections
// take their local ports.
USHORT FreePort();

// The notices posted to the window with the main window's caption, which it
// owns on a thread of its own for its life.
class StatusReceiver {
public:
    struct Notice {
        int nKind;
        int nIndex;
        LPARAM lParam;
    };

    StatusReceiver();
    ~StatusReceiver();
    StatusReceiver(const StatusReceiver&) = delete;
    StatusReceiver& operator=(const StatusReceiver&) = delete;

    std::vector<Notice> Notices();
    // Waits (bounded) for a notice of that kind, index and lParam.
    bool WaitFor(int nKind, int nIndex, LPARAM lParam);
    // Waits (bounded) until the notices hold n of that kind (and lParam).
    bool WaitForCount(int nKind, size_t n, std::optional<LPARAM> lParam = std::nullopt);

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void Pump();
    bool WaitUntil(const std::function<bool(const std::vector<Notice>&)>& condition);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Notice> m_notices;
    HWND m_hWnd = nullptr;
    bool m_bReady = false;
    std::thread m_thread;
};

// A connection that writes "<target host>:<target port>\r\n" to its caller
// and then waits for its stop event or the caller's close. When made with
// bIgnoreStop it waits for the caller alone, so only a termination ends it
// early. Counts its objects.
class TargetConnection : public VP_Connection {
public:
    TargetConnection(VP_ConnectionManager* pMgr, bool bIgnoreStop);
    ~TargetConnection() override;

    HRESULT Main() override;
    HRESULT PostStatus(int nKind, LPARAM lParam) override;
    // It reads nothing from its caller.
    HRESULT ProcessClientDataBlock(const BYTE*, DWORD) override { return S_OK; }

    static std::atomic<int> s_nLive;

private:
    const bool m_bIgnoreStop;
};
VP_Connection* CreateTargetConnection(VP_ConnectionManager* pMgr);
VP_Connection* CreateStubbornConnection(VP_ConnectionManager* pMgr);

// Starts the communication library; stops the manager the test made.
class ProxyTest : public testing::Test {
protected:
    void SetUp() override;
};

// Waits (bounded) until the manager lists a listening listener on dwPort.
bool WaitListening(VP_ConnectionManager& manager, DWORD dwPort);
// Waits (bounded) until the manager lists no listener on dwPort.
bool WaitGone(VP_ConnectionManager& manager, DWORD dwPort);

// A blocking loopback client.
vxtest::ScopedSocket Connect(USHORT nPort);
// What a caller from pszSource (127.0.0.2 is not one of the machine's
// interface addresses) gets from a listener that refuses it.
std::string RefusedCallerReceives(USHORT nPort, const char* pszSource);
// Everything up to the peer's close (stops early on a reset); then hangs up,
// as a real client does, so the proxy's close does not wait for it.
std::string RecvToClose(vxtest::ScopedSocket& s);
// One line up to and including its LF.
std::string RecvLine(SOCKET s);

// A table case's text as a short name for test listings: control
// characters become '?', and a long text is cut.
std::string CaseName(std::string_view text);

} // namespace proxytest
