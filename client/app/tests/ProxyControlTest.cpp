// The manager's operations off the UI thread: a stop that takes long leaves
// the caller free at once, later operations wait their turn, and a real
// manager ends as a stop on the caller's thread would leave it.
#include "client/app/ProxyControl.h"
#include "client/proxy/ConnectionFactories.h"
#include "tests/support/vxtest_eventually.h"
#include "tests/support/vxtest_free_port.h"
#include "tests/support/vxtest_sockets.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

using vxtest::Eventually;

// A manager whose stop waits for the test, and which records its calls.
class HeldManager : public VP_ConnectionManager {
public:
    // The event starts unset and holds Stop until Release; set beforehand, it lets a later Stop
    // straight through.
    HeldManager() : VP_ConnectionManager(nullptr, nullptr, nullptr), m_release(TRUE, FALSE) {}

    HRESULT LoadListeners(BOOL bHTTPEnabled) override {
        Record(bHTTPEnabled ? "load http" : "load");
        return S_OK;
    }
    HRESULT Start() override {
        Record("start");
        return S_OK;
    }
    HRESULT SetFactory(BYTE iIndex, VP_ConnectionFactory) override {
        Record("factory " + std::to_string(iIndex));
        return S_OK;
    }
    HRESULT Stop() override {
        // Recorded before the flag goes up, so a test that sees m_stopEntered also finds "stop" in
        // Calls.
        Record("stop");
        m_stopEntered = true;
        // Bounded, so that a control that waits for its stop fails the test
        // instead of hanging it.
        WaitForSingleObject(m_release.GetHandle(), static_cast<DWORD>(vxtest::kPatience.count()));
        // Raised only after the wait, so a control that ran Stop on the caller's thread would come
        // back with it already true.
        m_stopReturned = true;
        Record("stopped");
        return S_OK;
    }

    void Release() { m_release.Set(); }
    // A copy made under the lock, since the control's thread may be recording while the test
    // reads.
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

    std::atomic<bool> m_stopEntered{false};
    std::atomic<bool> m_stopReturned{false};

private:
    void Record(const std::string& call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
    }

    CWinEvent m_release;
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

TEST(ProxyControl, AStopLeavesTheCallerFreeAndLaterOperationsWaitForIt) {
    HeldManager manager;
    // Declared after the manager, so it is destroyed first and its queued work still finds the
    // manager alive.
    CProxyControl control(manager);
    control.Stop();
    EXPECT_FALSE(manager.m_stopReturned) << "the caller did not wait for the stop";
    // Until the stop has begun the list may be empty, and the check for a lone "stop" would fail.
    ASSERT_TRUE(Eventually([&] { return manager.m_stopEntered.load(); }));
    control.LoadListeners(TRUE);
    control.SetFactory(0, CreateHTTPDirectConnection);
    control.Start();
    // A zero wait only asks: the stop is held and three operations queue behind it, so the answer
    // is no.
    EXPECT_FALSE(control.WaitIdle(0));
    EXPECT_EQ(manager.Calls(), std::vector<std::string>{"stop"}) << "nothing overtakes the stop";

    manager.Release();
    ASSERT_TRUE(control.WaitIdle(INFINITE));
    EXPECT_EQ(manager.Calls(),
              (std::vector<std::string>{"stop", "stopped", "load http", "factory 0", "start"}));
}

TEST(ProxyControl, TheEndRunsWhatIsQueued) {
    HeldManager manager;
    // Released ahead, or the stop run by the control's end would sit out the full patience.
    manager.Release();
    {
        // The inner scope ends the control before Calls is read; its destructor has to finish both
        // operations.
        CProxyControl control(manager);
        control.Start();
        control.Stop();
    }
    EXPECT_EQ(manager.Calls(), (std::vector<std::string>{"start", "stop", "stopped"}));
}

void SetHTTPPort(USHORT port) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Torlesk\\Client\\HTTPSettings", &key),
              ERROR_SUCCESS);
    // Pairs with names by index: Enabled gets 1, ClientPort the port, widened to the DWORD that
    // REG_DWORD stores.
    const DWORD values[] = {1, port};
    const char* names[] = {"Enabled", "ClientPort"};
    for (int i = 0; i < 2; ++i)
        RegSetValueExA(key, names[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&values[i]), sizeof(DWORD));
    RegCloseKey(key);
}

bool CanConnect(USHORT port) {
    vxtest::ScopedSocket caller(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = vxtest::Loopback(port);
    return connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// One listening entry is enough; an empty list counts as not listening.
bool Listening(VP_ConnectionManager& manager) {
    for (const VP_ListenerInfo& listener : manager.GetListeners())
        if (listener.bListening)
            return true;
    return false;
}

class RealManager : public vxtest::WinsockTest {};

TEST_F(RealManager, StopsAsOnTheCallersThread) {
    const USHORT port = vxtest::FreeLoopbackPort();
    SetHTTPPort(port);
    VP_ConnectionManager manager(CreateHTTPDirectConnection, nullptr, nullptr);
    CProxyControl control(manager);
    control.LoadListeners(TRUE);
    control.Start();
    // Start only queues the work, so connecting at once could be refused.
    ASSERT_TRUE(Eventually([&] { return Listening(manager); }));
    const vxtest::ScopedSocket caller = vxtest::ConnectLoopback(port); // a browser that sends nothing yet
    // The system can complete a connect before the manager has accepted it; without this wait the
    // stop might have no connection to end.
    ASSERT_TRUE(Eventually([&] { return manager.GetConnectionCount() == 1; }));

    control.Stop();
    ASSERT_TRUE(control.WaitIdle(INFINITE));
    EXPECT_FALSE(Listening(manager));
    // The caller's socket is still open here, so the zero comes from the stop and not from a
    // browser leaving.
    EXPECT_EQ(manager.GetConnectionCount(), 0u);
    EXPECT_FALSE(CanConnect(port)) << "nobody listens any more";

    control.LoadListeners(TRUE); // the proxy can be started again, as the program starts it
    control.Start();
    ASSERT_TRUE(Eventually([&] { return Listening(manager); }));
    control.Stop();
    ASSERT_TRUE(control.WaitIdle(INFINITE));
}

} // namespace
