// The login of a new link: every reply status, refusals followed by a new
// login, server messages and the cancel event during the wait.

#include "comm/tests/LinkFixture.h"

#include "tests/support/vxtest_interfaces.h"
#include "tests/support/vxtest_sockets.h"

namespace {

using ServerLogin = LinkFixture;

} // namespace

TEST_F(ServerLogin, EveryReplyStatusGivesItsResultAndARefusalIsFollowedByANewLogin) {
    struct Case {
        uint32_t status;
        HRESULT expected;
    } cases[] = {
        {2, VX_HR(0x86010002)}, {5, VX_HR(0x86010007)},  {6, VX_HR(0x86010008)}, {3, VX_HR(0x86010003)},
        {0, VX_HR(0x86010003)}, {99, VX_HR(0x86010003)}, {1, VP_S_LOGGEDIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each attempt after a refusal opens a new link and logs in again.
        auto connect = ConnectWithLogin("bob", "pw");
        AcceptLink();
        ExpectLoginRequest(*m_pLink);
        m_pLink->Write(linkpeer::MakeAuthReply(c.status));
        auto [hr, pEndPoint] = Result(connect);
        EXPECT_EQ(hr, c.expected);
        if (FAILED(hr)) {
            EXPECT_EQ(pEndPoint, nullptr);
            EXPECT_FALSE(m_Connection.IsConnected());
            EXPECT_TRUE(m_pLink->WaitForEnd());
            continue;
        }
        ASSERT_TRUE(pEndPoint);
        // A second channel on the logged-in link: another index, no login.
        CSyncEndPoint* pSecond = OpenChannel();
        ASSERT_TRUE(pSecond);
        EXPECT_NE(pSecond->GetIndex(), pEndPoint->GetIndex());
        EXPECT_TRUE(m_pLink->IsQuiet(std::chrono::milliseconds(200)));
        // A reply nobody asked for gives every channel a status notice.
        m_pLink->Write(linkpeer::MakeAuthReply(1));
        EXPECT_TRUE(IsSignalled(pEndPoint->GetStatusEvent()));
        EXPECT_TRUE(IsSignalled(pSecond->GetStatusEvent()));
        m_Connection.ReleaseEndPoint(pSecond);
        m_Connection.ReleaseEndPoint(pEndPoint);
    }
}

TEST_F(ServerLogin, AServerMessageDuringTheLoginIsItsResult) {
    struct Case {
        int32_t code;
        const char* text;
        HRESULT expected;
    } cases[] = {
        {static_cast<int32_t>(0x86000009), "Service closed for maintenance", VX_HR(0x86000009)},
        // A message that is no failure ends the link before the reply.
        {4269, "Going down", VX_HR(0x86010005)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto connect = ConnectWithLogin("bob", "pw");
        AcceptLink();
        ExpectLoginRequest(*m_pLink);
        m_pLink->Write(linkpeer::MakeServerMessage(c.code, c.text));
        auto [hr, pEndPoint] = Result(connect);
        EXPECT_EQ(hr, c.expected);
        EXPECT_EQ(pEndPoint, nullptr);
        EXPECT_STREQ(m_Connection.GetServerMessageText(), c.text);
        EXPECT_TRUE(m_pLink->WaitForEnd());
    }
    // The next link starts without the last one's message.
    CSyncEndPoint* pEndPoint = LogInOnNewLink();
    EXPECT_STREQ(m_Connection.GetServerMessageText(), "");
    m_Connection.ReleaseEndPoint(pEndPoint);
}

TEST_F(ServerLogin, TheCancelEventEndsAnUnansweredLoginAndStaysSet) {
    const HANDLE hCancel = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(hCancel);
    auto connect = ConnectWithLogin("bob", "pw", hCancel);
    AcceptLink();
    ExpectLoginRequest(*m_pLink);
    EXPECT_EQ(connect.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    SetEvent(hCancel);
    auto [hr, pEndPoint] = Result(connect);
    EXPECT_EQ(hr, VP_E_LOGIN_CANCELLED);
    EXPECT_EQ(pEndPoint, nullptr);
    // Set again for the caller's other waits.
    EXPECT_EQ(WaitForSingleObject(hCancel, 0), WAIT_OBJECT_0);
    CloseHandle(hCancel);
    // The half-logged-in link is gone; the next Connect logs in on a new one.
    EXPECT_TRUE(m_pLink->WaitForEnd());
    m_Connection.ReleaseEndPoint(LogInOnNewLink());
}

TEST_F(ServerLogin, AServerThatNeverAnswersTheConnectFailsItAtItsTimeOut) {
    vxtest::DeafListener deaf = vxtest::MakeDeafListener();
    vxtest::ScopedConnectTimeout timeout(200);
    // A dial-up link alone, so the attempt does not depend on what earlier
    // connections of the process found.
    vxtest::ScopedInterfaceList interfaces("up,loopback 127.0.0.1 255.0.0.0\n"
                                           "up,pointtopoint 127.0.0.2 255.255.255.255\n");
    ASSERT_EQ(m_Server.SetAddr("127.0.0.1", deaf.port, FALSE), S_OK);
    auto connect = ConnectWithLogin("bob", "pw");
    auto [hr, pEndPoint] = Result(connect);
    EXPECT_EQ(hr, HRESULT_FROM_WSA(WSAETIMEDOUT));
    EXPECT_EQ(pEndPoint, nullptr);
    EXPECT_FALSE(m_Connection.IsConnected());
}

TEST_F(ServerLogin, AServerThatNeverRepliesEndsTheLoginAtItsTimeOut) {
    // The bound holds whether or not the caller has a cancel event: the
    // callers queued behind this login wait on their login lock meanwhile.
    const HANDLE hCancel = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(hCancel);
    m_Connection.SetLoginTimeout(200);
    for (const HANDLE hCancelEvent : {HANDLE{}, hCancel}) {
        SCOPED_TRACE(hCancelEvent ? "with a cancel event" : "without a cancel event");
        auto connect = ConnectWithLogin("bob", "pw", hCancelEvent);
        AcceptLink();
        ExpectLoginRequest(*m_pLink);
        auto [hr, pEndPoint] = Result(connect);
        EXPECT_EQ(hr, VX_HR(0x86010005)); // no reply
        EXPECT_EQ(pEndPoint, nullptr);
        // The unanswered link is taken down.
        EXPECT_TRUE(m_pLink->WaitForEnd());
        EXPECT_FALSE(m_Connection.IsConnected());
    }
    EXPECT_EQ(WaitForSingleObject(hCancel, 0), WAIT_TIMEOUT);
    CloseHandle(hCancel);
    m_Connection.SetLoginTimeout(VP_DEFAULT_LOGIN_TIMEOUT);
    m_Connection.ReleaseEndPoint(LogInOnNewLink());
}

TEST_F(ServerLogin, DisconnectFirstBuildsANewLinkAndLogsInAgain) {
    CSyncEndPoint* pFirst = LogInOnNewLink();
    ASSERT_TRUE(pFirst);
    auto previous = std::move(m_pLink);
    CSyncEndPoint* pSecond = LogInOnNewLink(TRUE);
    // The old link was taken down and its channel told.
    EXPECT_TRUE(previous->WaitForEnd());
    EXPECT_TRUE(IsSignalled(pFirst->GetCloseEvent()));
    EXPECT_EQ(pFirst->GetCloseResult(), VP_E_LINK_ABORTED);
    m_Connection.ReleaseEndPoint(pSecond);
    m_Connection.ReleaseEndPoint(pFirst);
}
