#pragma once

// A server connection to a test-side link peer on loopback, for tests that
// look at the exact bytes of the channel protocol.

#include "comm/tests/LinkPeer.h"
#include "comm/tests/ReadQueued.h"

#include "comm/ServerConnection.h"
#include "comm/VPSocket.h"
#include "comm/VPSocketStartup.h"

#include <platform/kernel.h>

#include <gtest/gtest.h>

#include <future>

class LinkFixture : public ::testing::Test {
protected:
    static constexpr DWORD kWaitMs = 20000;

    void SetUp() override {
        ASSERT_TRUE(VPSocketStartup(2, 2, FALSE));
        ASSERT_EQ(m_Server.SetAddr("127.0.0.1", m_Listener.Port(), FALSE), S_OK);
    }

    // Connect without a login; the peer's end of the new link lands in m_pLink
    // when the connect made one.
    CSyncEndPoint* OpenChannel(BOOL bDisconnectFirst = FALSE) {
        CSyncEndPoint* pEndPoint = nullptr;
        const HRESULT hr = m_Connection.Connect(m_Server, &m_Local, FALSE, nullptr, nullptr, bDisconnectFirst,
                                                nullptr, &pEndPoint);
        EXPECT_EQ(hr, VP_S_LOGGEDIN);
        AcceptIfPending();
        return pEndPoint;
    }

    // A Connect with a login runs on its own thread while the test answers.
    std::future<std::pair<HRESULT, CSyncEndPoint*>> ConnectWithLogin(const char* user, const char* password,
                                                                     HANDLE hCancel = nullptr,
                                                                     BOOL bDisconnectFirst = FALSE) {
        return std::async(std::launch::async, [=, this] {
            CSyncEndPoint* pEndPoint = nullptr;
            const HRESULT hr = m_Connection.Connect(m_Server, &m_Local, TRUE, user, password,
                                                    bDisconnectFirst, hCancel, &pEndPoint);
            return std::make_pair(hr, pEndPoint);
        });
    }

    // Reads the login request that starts a new link.
    static void ExpectLoginRequest(linkpeer::Link& link) {
        auto request = link.ReadPacket();
        ASSERT_TRUE(request);
        EXPECT_EQ(request->Index(), 0u);
        EXPECT_EQ(request->Type(), static_cast<uint32_t>(EP_AUTH_REQ));
    }

    // A login on a new link that the test's end accepts: the channel.
    CSyncEndPoint* LogInOnNewLink(BOOL bDisconnectFirst = FALSE) {
        auto connect = ConnectWithLogin("bob", "pw", nullptr, bDisconnectFirst);
        AcceptLink();
        if (m_pLink) {
            ExpectLoginRequest(*m_pLink);
            m_pLink->Write(linkpeer::MakeAuthReply(1));
        }
        auto [hr, pEndPoint] = Result(connect);
        EXPECT_EQ(hr, VP_S_LOGGEDIN);
        return pEndPoint;
    }

    static std::pair<HRESULT, CSyncEndPoint*> Result(std::future<std::pair<HRESULT, CSyncEndPoint*>>& f) {
        if (f.wait_for(linkpeer::kWait) != std::future_status::ready) {
            ADD_FAILURE() << "Connect did not return";
            std::abort(); // the connection is still in use by the stuck call
        }
        return f.get();
    }

    void AcceptIfPending() {
        if (auto pLink = m_Listener.Accept(std::chrono::milliseconds(0)))
            m_pLink = std::move(pLink);
    }
    void AcceptLink() {
        m_pLink = m_Listener.Accept();
        ASSERT_TRUE(m_pLink) << "no link was opened";
    }

    static bool IsSignalled(HANDLE hEvent, DWORD dwMs = kWaitMs) {
        return WaitForSingleObject(hEvent, dwMs) == WAIT_OBJECT_0;
    }

    // Everything the channel has received up to its close.
    static std::string ReadToClose(CSyncEndPoint* pEndPoint) {
        std::string out;
        for (;;) {
            out += ReadQueued(pEndPoint);
            const HANDLE handles[] = {pEndPoint->GetCloseEvent(), pEndPoint->GetDataEvent(),
                                      pEndPoint->GetStatusEvent()};
            const DWORD dwWait = WaitForMultipleObjects(3, handles, FALSE, kWaitMs);
            if (dwWait == WAIT_OBJECT_0 || dwWait == WAIT_OBJECT_0 + 2)
                return out + ReadQueued(pEndPoint);
            if (dwWait != WAIT_OBJECT_0 + 1) {
                ADD_FAILURE() << "the channel was never closed";
                return out;
            }
        }
    }

    linkpeer::Listener m_Listener;
    CSocketAddress m_Server;
    CSocketAddress m_Local;
    CServerConnection m_Connection{TRUE};
    std::unique_ptr<linkpeer::Link> m_pLink;
};
